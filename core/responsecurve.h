// Piecewise-linear response curves: a table of nKeys rows of (1 + nValues)
// floats, {x, nValues values}, with x ascending.
#pragma once

// Writes the nValues values of the curve at x: the first key's below the first
// x, the last key's from the last x on, linear between neighbouring keys.
void ResponseCurve_Eval(int nKeys, const float* table, int nValues, float x, float* out);
