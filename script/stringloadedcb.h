// The script function that runs after each string file has loaded (with one
// Userdata 0 argument), for scripts that lay out text once the language's
// strings are in.
#pragma once

namespace VM {
struct VMObject;
}

// Registers fn (locked while registered; null removes it) and installs the
// database's strings-loaded hook that calls it. Nothing while the database
// does not exist.
void DB_SetStringLoadedCB(VM::VMObject* fn);
