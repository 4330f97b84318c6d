// Pi to N decimals into one sum array, computing exactly the same limbs as
// running EvaluateArctanSeries on the three rows of GaussSeries in order.
#pragma once

#include <functional>

#include "pi/gauss_series.h"

// Called on the calling thread with 0, 1 and 2, in this order, as soon as the
// rows up to that one are all done.
using RowDoneCallback = std::function<void(int row)>;

// Evaluates the three rows of GaussSeries into arrays.sum (which must be zero
// on entry); arrays.power and arrays.term are working space. Returns false,
// with the sum left unfinished, only when working memory runs out.
bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone = {});
