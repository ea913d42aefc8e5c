/*
 * Narrows a component or container to its spline path interface: the type id is checked first, and
 * any mismatch or null gives null.
 */
#include "character/splinepath.h"

#include "entity/component.h"
#include "entity/componentcontainer.h"

SplinePath* SplinePath::OfComponent(Component* component) {
  if (component == nullptr || component->GetType() != kType) return nullptr;
  return dynamic_cast<SplinePath*>(component);
}

SplinePath* SplinePath::OfContainer(ComponentContainer* container) {
  return container != nullptr ? OfComponent(container->GetComponentByType(kType)) : nullptr;
}
