#include "pi/fast_series.h"

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    for (int row = 0; row < 3; ++row) {
        EvaluateArctanSeries(arrays.n, GaussSeries[row], arrays.power, arrays.term, arrays.sum);
        if (rowDone)
            rowDone(row);
    }
    return true;
}
