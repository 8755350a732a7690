#pragma once

#include <cstdint>
#include <vector>

namespace qeloce
{

/// A growable list of numbers that the script module fills from script tables
/// and hands to operations taking number lists (fillet edges, channel values).
template <typename T> class TypedArray
{
public:
    void pushValue(T value) { values.push_back(value); }
    /// Replaces the contents by count elements read from buffer[0] onwards; a
    /// count of 0 or less only clears.
    void set(const T* buffer, int count)
    {
        values.clear();
        if (buffer && count > 0)
            values.assign(buffer, buffer + count);
    }
    std::vector<T> getValues() const { return values; }
    /// 0 for an index outside the array.
    T getValue(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : T(0);
    }
    int getCount() const { return static_cast<int>(values.size()); }

private:
    std::vector<T> values;
};

using UIntArray = TypedArray<uint32_t>;
using IntArray = TypedArray<int32_t>;
using FloatArray = TypedArray<float>;
using DoubleArray = TypedArray<double>;

} // namespace qeloce
