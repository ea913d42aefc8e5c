// discbuilder DATA-DIR DISC-DIR: builds the disc of the data folder.
#include <cstdio>

#include "tools/discbuilder/builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: discbuilder DATA-DIR DISC-DIR\n");
    return 2;
  }
  discbuilder::SourceFault fault;
  if (!discbuilder::BuildDisc(argv[1], argv[2], &fault)) {
    std::fprintf(stderr, "%s\n", fault.Text().c_str());
    return 1;
  }
  return 0;
}
