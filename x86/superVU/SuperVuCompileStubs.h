// Stand-in for superVU's code generation until it exists; goes with SuperVuCompileStubs.cpp
// and is deleted with it.
#pragma once

struct SuperVUProgram;

// Emits the program at the emit cursor and sets its host code entry.
void svuRecCompileProgram(SuperVUProgram& program);
