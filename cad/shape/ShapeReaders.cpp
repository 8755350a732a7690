#include "cad/exchange/STLImporter.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_TRIAL_UNDER_SANITIZER 1
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace qeloce
{
namespace
{

TopoDS_Shape readBRepText(const char* text)
{
    std::istringstream in(text);
    TopoDS_Shape shape;
    BRep_Builder builder;
    BRepTools::Read(shape, in, builder);
    return shape;
}

/// Bytes of address space the process maps now.
rlim_t mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

/// A fault in the trial's child is the trial's answer, not a crash of this
/// program: the child meets it with the system's default action, so no handler
/// this process installed (a crash reporter, a sanitizer's report) runs for it.
void quietFaultsOfTrial()
{
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
        signal(fault, SIG_DFL);
#ifdef KELM_TRIAL_UNDER_SANITIZER
    // the sanitizer's allocator ends the child itself when the library runs out
    // of memory under the limit: without its report, and without what this
    // process asked to run at such an end (a fuzzer saving its input)
    __sanitizer_set_death_callback(nullptr);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(open("/dev/null", O_WRONLY))));
#endif
}

/// OpenCASCADE's BRep reader trusts its input: malformed text can make it
/// dereference null curves, loop for minutes or allocate billions of nodes.
/// The text is therefore read once in a short-lived child process under CPU,
/// wall-clock and address-space limits that grow with its length; only when
/// that trial ends cleanly is it read here (the reader is deterministic). A
/// trial that runs out of memory under its limit ends uncleanly: read here,
/// the text would take that memory.
bool trialReadSucceeds(const char* text)
{
    const size_t length = std::strlen(text);
    const rlim_t cpuSeconds = 1 + static_cast<rlim_t>(length / (256 * 1024));
    const auto wallClock = std::chrono::seconds(2 * cpuSeconds + 1);
    const rlim_t extraBytes = (rlim_t(512) << 20) + static_cast<rlim_t>(length) * 256;
    const rlim_t addressSpace = mappedBytes() + extraBytes;

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const rlimit cpu{cpuSeconds, cpuSeconds};
        const rlimit memory{addressSpace, addressSpace};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &memory);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        quietFaultsOfTrial();
        int status = 0;
        try
        {
            readBRepText(text);
        }
        catch (const Standard_OutOfMemory&)
        {
            status = 1; // past the address-space limit
        }
        catch (const std::bad_alloc&)
        {
            status = 1;
        }
        catch (...)
        {
            status = 0; // a reported failure is a clean end: the reader gives a null shape
        }
        _exit(status);
    }

    const auto deadline = std::chrono::steady_clock::now() + wallClock;
    int status = 0;
    while (true)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QEL_TopoDS_Shape* importedMesh(bool imported, const QEL_MeshData& mesh)
{
    QEL_TopoDS_Shape* result = new QEL_TopoDS_Shape(TopoDS_Shape(), imported);
    if (imported)
        result->GetMeshData() = mesh;
    return result;
}

} // namespace

QEL_TopoDS_Shape* QEL_BRepPrimAPI::ReadBRep(const char* text)
{
    TopoDS_Shape shape;
    if (text && *text && trialReadSucceeds(text))
    {
        try
        {
            shape = readBRepText(text);
        }
        catch (const Standard_Failure&)
        {
            shape.Nullify();
        }
    }
    return new QEL_TopoDS_Shape(shape, false);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::ReadStlFile(const std::string& path, bool swap)
{
    QEL_MeshData mesh;
    STLImporter importer;
    const bool imported = importer.ImportStlFileToMesh(mesh, path, swap);
    return importedMesh(imported, mesh);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::ReadStlBuffer(const char* bytes, uint64_t length, bool swap)
{
    QEL_MeshData mesh;
    STLImporter importer;
    const bool imported = importer.ImportStlBufferToMesh(mesh, bytes, length, swap);
    return importedMesh(imported, mesh);
}

} // namespace qeloce
