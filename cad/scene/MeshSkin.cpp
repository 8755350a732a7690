#include "cad/scene/MeshSkin.h"

#include "cad/scene/ObjectLifetime.h"
#include "cad/math/Vectors.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Joint.h"

#include <cstring>

namespace qeloce
{

MeshSkin::MeshSkin() = default;

MeshSkin::~MeshSkin()
{
    notifyObjectGone(this);
    setRootJoint(nullptr);
    releaseJoints();
    setRootNode(nullptr);
}

void MeshSkin::releaseJoints()
{
    for (Joint* joint : joints)
    {
        if (joint)
        {
            joint->removeSkin(this);
            joint->release();
        }
    }
    joints.clear();
}

Joint* MeshSkin::getJoint(unsigned index) const { return index < joints.size() ? joints[index] : nullptr; }

Joint* MeshSkin::getJoint(const char* id) const
{
    if (!id)
        return nullptr;
    for (Joint* joint : joints)
    {
        if (joint && joint->getId()[0] && std::strcmp(joint->getId(), id) == 0)
            return joint;
    }
    return nullptr;
}

int MeshSkin::getJointIndex(const Joint* joint) const
{
    for (size_t i = 0; i < joints.size(); ++i)
    {
        if (joints[i] == joint)
            return static_cast<int>(i);
    }
    return -1;
}

void MeshSkin::setJointCount(unsigned count)
{
    setRootJoint(nullptr);
    releaseJoints();
    joints.assign(count, nullptr);
    matrixPalette.reset();
    if (count == 0)
        return;
    matrixPalette = std::make_unique<Vector4[]>(3 * static_cast<size_t>(count));
    for (unsigned i = 0; i < count; ++i)
    {
        matrixPalette[3 * i] = Vector4(1, 0, 0, 0);
        matrixPalette[3 * i + 1] = Vector4(0, 1, 0, 0);
        matrixPalette[3 * i + 2] = Vector4(0, 0, 1, 0);
    }
}

void MeshSkin::setJoint(Joint* joint, unsigned index)
{
    if (index >= joints.size())
        return;
    if (Joint* old = joints[index])
    {
        old->removeSkin(this);
        old->release();
    }
    joints[index] = joint;
    if (joint)
    {
        joint->addRef();
        joint->addSkin(this);
    }
}

void MeshSkin::clearJoints()
{
    setRootJoint(nullptr);
    releaseJoints();
}

Vector4* MeshSkin::getMatrixPalette() const
{
    for (size_t i = 0; i < joints.size(); ++i)
    {
        if (joints[i] && matrixPalette)
            joints[i]->updateJointMatrix(bindShape, &matrixPalette[3 * i]);
    }
    return matrixPalette.get();
}

void MeshSkin::setRootJoint(Joint* joint)
{
    if (rootJoint)
    {
        if (auto* parent = dynamic_cast<ShapeNode*>(rootJoint->getParent()))
            parent->removeListener(this);
    }
    rootJoint = joint;
    Node* top = nullptr;
    if (joint)
    {
        if (auto* parent = dynamic_cast<ShapeNode*>(joint->getParent()))
            parent->addListener(this, 1);
        top = joint;
        while (top->getParent())
            top = top->getParent();
    }
    setRootNode(top);
}

void MeshSkin::setRootNode(Node* node)
{
    if (node == rootNode)
        return;
    if (rootNode)
        rootNode->release();
    rootNode = node;
    if (rootNode)
        rootNode->addRef();
}

void MeshSkin::transformChanged(Transform*, int64_t cookie)
{
    if (cookie != 1 || !model)
        return;
    if (ShapeNode* node = model->getNode())
        node->setBoundsDirty();
}

MeshSkin* MeshSkin::clone(NodeCloneContext& context) const
{
    auto* copy = new MeshSkin();
    copy->bindShape = bindShape;
    if (!rootNode || !rootJoint)
        return copy;
    copy->setJointCount(getJointCount());
    Node* clonedRoot = context.findClonedNode(rootNode);
    if (clonedRoot)
        copy->setRootNode(clonedRoot);
    else
    {
        clonedRoot = rootNode->clone();
        copy->setRootNode(clonedRoot);
        clonedRoot->release();
    }
    Node* clonedJoint = std::strcmp(clonedRoot->getId(), rootJoint->getId()) == 0
                            ? clonedRoot
                            : clonedRoot->findNode(rootJoint->getId(), true, true);
    copy->rootJoint = dynamic_cast<Joint*>(clonedJoint);
    for (size_t i = 0; i < joints.size(); ++i)
    {
        const char* id = joints[i] ? joints[i]->getId() : "";
        Joint* found = dynamic_cast<Joint*>(clonedRoot->findNode(id, true, true));
        if (!found && copy->rootJoint && std::strcmp(id, copy->rootJoint->getId()) == 0)
            found = copy->rootJoint;
        copy->setJoint(found, static_cast<unsigned>(i));
    }
    return copy;
}

} // namespace qeloce
