#pragma once

#include <cstdint>
#include <map>

namespace qeloce
{
class Animation;
class Node;

/// Intrusive reference count of the CAD scene's shared objects. A new object
/// has a count of 1 held by its creator; the release that brings the count to
/// 0 destroys it. Counts are plain integers: one thread at a time.
class Ref
{
public:
    void addRef() { ++_refCount; }
    /// Drops one reference; the last one destroys the object.
    void release();
    uint32_t getRefCount() const { return _refCount; }

protected:
    Ref() = default;
    /// A copy starts with its own count of 1.
    Ref(const Ref&) {}
    Ref& operator=(const Ref&) { return *this; }
    virtual ~Ref() = default;

private:
    uint32_t _refCount = 1;
};

/// Maps source objects to their copies during one cloning of a node subtree. Holds no references.
class NodeCloneContext
{
public:
    Animation* findClonedAnimation(const Animation* animation) const;
    void registerClonedAnimation(const Animation* original, Animation* clone) { _clonedAnimations[original] = clone; }
    Node* findClonedNode(const Node* node) const;
    void registerClonedNode(const Node* original, Node* clone) { _clonedNodes[original] = clone; }

private:
    std::map<const Animation*, Animation*> _clonedAnimations;
    std::map<const Node*, Node*> _clonedNodes;
};

/// Drops one reference on a counted object and clears the pointer; nothing for null.
template <class T>
void releaseAndClear(T*& object)
{
    if (object)
    {
        T* o = object;
        object = nullptr;
        o->release();
    }
}

} // namespace qeloce
