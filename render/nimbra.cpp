/*
 * The per-frame update does nothing here and ignores its time step.
 */
#include "render/nimbra.h"

void Nimbra_Update(float) {}
