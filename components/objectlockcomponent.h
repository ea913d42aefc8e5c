// Object locks: components that hold other containers locked (open doors,
// carried objects).
// STANDIN for the object lock component: no locks are held yet, so forcing
// them open only records the call.
#pragma once

// Releases every container lock held by any object lock component.
void ObjectLockComponent_ForceUnlockAll();
