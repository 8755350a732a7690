#pragma once
#include "app/BaseInterface.h"

namespace KelmEngine
{
typedef Interface_ID Class_ID;

/// The factory through which a plug-in (or a built-in subsystem with a plug-in
/// interface) hands out its objects. The library that implements a descriptor
/// owns it; the engine never frees one.
class ClassDescriptor
{
public:
    virtual ~ClassDescriptor() = default;
    /// Creates the object, or returns the class's single instance. Every caller passes false.
    virtual void* Create(bool loading = false) = 0;
    /// The name of the interface that the object implements.
    virtual const char* ClassName() = 0;
    virtual int KindNumber() { return 2; }
    /// The identifier callers compare to find a class.
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    /// A handle of the module that holds the class.
    virtual void* InstanceHandle() { return nullptr; }
    virtual int FlagA() { return 1; }
    virtual int FlagB() { return 0; }
    virtual int FlagC() { return 0; }
};
} // namespace KelmEngine
