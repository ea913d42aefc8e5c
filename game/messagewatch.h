// Who hears the containers' messages in the program: the message trace and
// the pictures a run takes once a message is first sent. A container keeps a
// single observer; this one passes every message on to each of them.
#pragma once

#include "entity/componentcontainer.h"

// Adds an observer (once, however often it is added); the first installs the
// container's observer.
void MessageWatch_Add(ComponentContainer::MessageObserver observer);
// Removes it; the last one gone removes the container's observer.
void MessageWatch_Remove(ComponentContainer::MessageObserver observer);
