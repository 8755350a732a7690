// Feeds arbitrary text to the guarded BRep reader: malformed text must give a
// null shape, never a crash, hang or huge allocation in this process.
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<qeloce::QEL_TopoDS_Shape> shape(qeloce::QEL_BRepPrimAPI::ReadBRep(text.c_str()));
    if (!shape->IsNull())
        shape->GetEdgeCount();
    return 0;
}
