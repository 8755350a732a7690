#pragma once

#include <cstdint>

#include "cad/scene/Ref.h"

namespace qeloce
{
class Mesh;
class Node;
class NodeCloneContext;

/// What a node carries to be shown or written. The node holds a reference on
/// a counted drawable; the drawable knows its node without holding one. A
/// counted kind derives from Ref first and Drawable second, so code that
/// holds a Drawable narrows it with dynamic_cast to reach the count.
class Drawable
{
public:
    virtual ~Drawable() = default;
    /// Draws nothing in the CAD layer; returns the count drawn.
    virtual uint32_t draw(bool wireframe = false) = 0;
    /// A new drawable with a creation reference for the caller.
    virtual Drawable* clone(NodeCloneContext& context) = 0;
    virtual void setNode(Node* node) { _node = node; }
    Node* getNode() const { return _node; }

protected:
    Drawable() = default;

private:
    Node* _node = nullptr;
};

/// Adds a reference to a drawable that is reference counted; nothing otherwise.
void addDrawableRef(Drawable* drawable);
/// Drops a reference on a drawable that is reference counted; nothing otherwise.
void releaseDrawable(Drawable* drawable);

/// A drawable that holds a mesh.
class Model : public Ref, public Drawable
{
public:
    /// A new model holding a new reference on the mesh.
    static Model* create(Mesh* mesh);
    Model();
    /// Adopts one reference on the mesh that the caller hands over.
    explicit Model(Mesh* mesh);

    Mesh* getMesh() const { return _mesh; }
    /// The mesh's part count now; 0 without a mesh.
    uint32_t getMeshPartCount() const;
    /// Re-reads the mesh's part count into the stored one and returns it.
    uint32_t validatePartCount();
    uint32_t draw(bool wireframe = false) override { return 0; }
    /// A new model sharing the same mesh.
    Drawable* clone(NodeCloneContext& context) override;

protected:
    ~Model() override;

private:
    Mesh* _mesh = nullptr;
    uint32_t _partCount = 0;
};

} // namespace qeloce
