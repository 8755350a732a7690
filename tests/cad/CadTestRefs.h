#pragma once
// Holds a counted CAD object in a test and drops its reference at scope end.

#include "cad/scene/Ref.h"

#include <memory>

namespace qeloce::test
{

struct ReleaseRef
{
    void operator()(Ref* ref) const { ref->release(); }
};
template <class T>
using Held = std::unique_ptr<T, ReleaseRef>;

} // namespace qeloce::test
