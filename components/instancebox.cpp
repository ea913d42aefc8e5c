/*
 * Builds a container's world box by carrying two local corners through its matrix and sorting the
 * results on each axis.
 */
#include "components/instancebox.h"

#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"

void InstanceBox_Calc(ComponentContainer* container, V_t* min, V_t* max) {
  V_t a{0, 0, 0};
  V_t b{0, 0, 0};
  if (const RomInstance* record = container->GetRomInstance()) {
    a = V_t{record->boundsMin[0], record->boundsMin[1], record->boundsMin[2]};
    b = V_t{record->boundsMax[0], record->boundsMax[1], record->boundsMax[2]};
  }
  // Sorting is needed because rotation can swap the corners: after a half turn about y, x values
  // -1 and 2 become 1 and -2.
  V_t ta;
  V_t tb;
  Mtx_MulV(&container->mWorld, &a, &ta);
  Mtx_MulV(&container->mWorld, &b, &tb);
  *min = V_t{ta.x < tb.x ? ta.x : tb.x, ta.y < tb.y ? ta.y : tb.y, ta.z < tb.z ? ta.z : tb.z};
  *max = V_t{ta.x > tb.x ? ta.x : tb.x, ta.y > tb.y ? ta.y : tb.y, ta.z > tb.z ? ta.z : tb.z};
}
