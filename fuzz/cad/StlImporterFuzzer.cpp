// Feeds arbitrary bytes to the STL reader as an in-memory document.
#include "cad/exchange/STLImporter.h"
#include "cad/shape/QEL_MeshData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Facets of one normal are grouped by a linear search over that normal's
    // faces, so many disjoint facets sharing a normal cost quadratic time; the
    // input is capped to keep each run short.
    if (size > 64 * 1024)
        return 0;
    qeloce::STLImporter importer;
    qeloce::QEL_MeshData mesh;
    importer.ImportStlBufferToMesh(mesh, reinterpret_cast<const char*>(data), size, true);
    return 0;
}
