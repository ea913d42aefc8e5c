// The precompiled test headers are made for this file and reused by every test program.
