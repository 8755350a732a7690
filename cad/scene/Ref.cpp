/*
 * Destroys an object when its count reaches 0, and looks up the copies made during one cloning,
 * giving null for unregistered sources.
 */
#include "cad/scene/Ref.h"

namespace qeloce
{

void Ref::release()
{
    if (--_refCount == 0)
        delete this;
}

Animation* NodeCloneContext::findClonedAnimation(const Animation* animation) const
{
    auto it = _clonedAnimations.find(animation);
    return it == _clonedAnimations.end() ? nullptr : it->second;
}

Node* NodeCloneContext::findClonedNode(const Node* node) const
{
    auto it = _clonedNodes.find(node);
    return it == _clonedNodes.end() ? nullptr : it->second;
}

} // namespace qeloce
