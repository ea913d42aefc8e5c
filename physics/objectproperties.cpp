// Properties on kit objects: the name id, the owning component, the surface
// and whatever other subsystems attach, each a 32-bit value under a key.
#include "host/arena.h"
#include "physics/havokphysics.h"

void HavokPhysics::SetObjectProperty(hkpWorldObject* object, unsigned key, void* value) {
  if (object == nullptr) return;
  if (object->hasProperty(key)) object->removeProperty(key);
  // The property holds just the arena offset and does not keep the object alive. Whoever frees the
  // object must clear or replace the property first, or the getters will turn the stale offset
  // back into a pointer.
  object->addProperty(key, hkpPropertyValue(host::Arena_ToOffset(value)));
}

// The name id goes in sign-extended, as ints do.
void HavokPhysics::SetObjectName(hkpWorldObject* object, int nameId) {
  if (object == nullptr) return;
  if (object->hasProperty(kPropertyName)) object->removeProperty(kPropertyName);
  // Stored directly and not through SetObjectProperty, which would treat the number as a pointer
  // and convert it to an arena offset.
  object->addProperty(kPropertyName, hkpPropertyValue::fromInt(nameId));
}

void HavokPhysics::SetObjectComponent(hkpWorldObject* object, const PhysicalBaseComponent* component) {
  SetObjectProperty(object, kPropertyComponent, const_cast<PhysicalBaseComponent*>(component));
}

void HavokPhysics::SetObjectSurfaceComponent(hkpWorldObject* object, const SurfacePropertiesComponent* component) {
  SetObjectProperty(object, kPropertySurface, const_cast<SurfacePropertiesComponent*>(component));
}

unsigned HavokPhysics::GetObjectProperty(const hkpWorldObject* object, unsigned key) {
  if (object == nullptr) return 0;
  // The cast keeps the low 32 bits, which undoes the sign extension of names: -1 is read here as
  // 0xFFFFFFFF and GetObjectName casts it back to -1. A null object gives 0, just like a stored 0.
  return static_cast<unsigned>(object->getProperty(key).getData());
}

int HavokPhysics::GetObjectName(const hkpWorldObject* object) {
  return static_cast<int>(GetObjectProperty(object, kPropertyName));
}

PhysicalBaseComponent* HavokPhysics::GetObjectComponent(const hkpWorldObject* object) {
  return static_cast<PhysicalBaseComponent*>(host::Arena_FromOffset(GetObjectProperty(object, kPropertyComponent)));
}

SurfacePropertiesComponent* HavokPhysics::GetObjectSurfaceComponent(const hkpWorldObject* object) {
  auto* surface =
      static_cast<SurfacePropertiesComponent*>(host::Arena_FromOffset(GetObjectProperty(object, kPropertySurface)));
  if (surface != nullptr) return surface;
  // The default is looked up on each call and not stored on the object. Callers must still expect
  // null, as when no lookup is installed.
  return spDefaultSurfaceLookup != nullptr ? spDefaultSurfaceLookup() : nullptr;
}
