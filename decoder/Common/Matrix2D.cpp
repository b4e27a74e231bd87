#include "Common/Matrix2D.h"

#include <cmath>

void Matrix2D::SetDim(int rows, int cols)
{
    rows_ = rows > 0 && cols > 0 ? rows : 0;
    cols_ = rows > 0 && cols > 0 ? cols : 0;
    size_t n = size_t(rows_) * size_t(cols_);
    if (elems_.size() < n)
        elems_.resize(n);
}

void Matrix2D::Set(int rows, int cols, const float* values)
{
    SetDim(rows, cols);
    if (!values)
        return;
    for (size_t i = 0, n = size_t(rows_) * size_t(cols_); i < n; ++i)
        elems_[i] = values[i];
}

void Matrix2D::CopyTo(float* values) const
{
    if (!values)
        return;
    for (size_t i = 0, n = size_t(rows_) * size_t(cols_); i < n; ++i)
        values[i] = float(elems_[i]);
}

double Matrix2D::Det(const Matrix2D& m)
{
    if (m.rows_ == 0 || m.rows_ != m.cols_)
        return 0;
    if (m.rows_ == 1)
        return m.At(0, 0);
    double det = 0;
    for (int c = 0; c < m.cols_; ++c) {
        double term = m.At(0, c) * Det(m.Coff(0, c));
        det += c & 1 ? -term : term;
    }
    return det;
}

Matrix2D Matrix2D::Coff(int row, int col) const
{
    Matrix2D out(rows_ - 1, cols_ - 1);
    for (int r = 0, rr = 0; r < rows_; ++r) {
        if (r == row)
            continue;
        for (int c = 0, cc = 0; c < cols_; ++c) {
            if (c == col)
                continue;
            out.At(rr, cc++) = At(r, c);
        }
        ++rr;
    }
    return out;
}

Matrix2D Matrix2D::Inv() const
{
    Matrix2D out(rows_, cols_);
    for (size_t i = 0, n = size_t(rows_) * size_t(cols_); i < n; ++i)
        out.elems_[i] = 0;
    double det = Det(*this);
    if (!std::isnormal(det))
        return out;
    double rec = 1 / det;
    if (!std::isnormal(rec))
        return out;
    if (rows_ == 1) {  // no minors to expand
        out.At(0, 0) = rec;
        return out;
    }
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < cols_; ++j) {
            double cof = Det(Coff(j, i)) * rec;
            out.At(i, j) = (i + j) & 1 ? -cof : cof;
        }
    return out;
}
