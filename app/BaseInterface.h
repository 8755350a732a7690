#pragma once
#include <cstdint>

namespace KelmEngine
{
/// An interface identifier: two unsigned 64-bit numbers.
struct Interface_ID
{
    uint64_t a = 0;
    uint64_t b = 0;
    constexpr Interface_ID() = default;
    constexpr Interface_ID(uint64_t first, uint64_t second) : a(first), b(second) {}
    constexpr bool operator==(const Interface_ID& o) const { return a == o.a && b == o.b; }
    constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }
};

/// The identifier every engine interface answers to.
inline constexpr Interface_ID BASEINTERFACE_ID(0, 1);

class BaseInterface;

/// Root of the interfaces handed across library boundaries (plug-ins).
class InterfaceServer
{
public:
    virtual ~InterfaceServer() = default;
    /// The object itself for BASEINTERFACE_ID, else null.
    virtual BaseInterface* GetInterfaceByID(Interface_ID id) = 0;
};

/// An interface with identity, optional reference counting and cloning. The
/// bare bodies below count nothing; objects with a lifetime override them.
class BaseInterface : public InterfaceServer
{
public:
    BaseInterface* GetInterfaceByID(Interface_ID id) override { return id == BASEINTERFACE_ID ? this : nullptr; }
    virtual Interface_ID GetInterfaceID() { return BASEINTERFACE_ID; }
    virtual int GetInterfaceKind() { return 0; }
    virtual BaseInterface* AddInterfaceRef() { return this; }
    virtual void ReleaseInterfaceRef() {}
    virtual void DeleteInterface() {}
    virtual BaseInterface* CloneInterface(void* remapDir) { return nullptr; }
};
} // namespace KelmEngine
