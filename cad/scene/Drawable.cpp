/*
 * Keeps reference counts for drawables that support them, and ties a model's mesh reference to the
 * model's lifetime.
 */
#include "cad/scene/Drawable.h"

#include "cad/scene/Mesh.h"

namespace qeloce
{

void addDrawableRef(Drawable* drawable)
{
    // The cast gives null for a null or uncounted drawable, so both are skipped.
    if (Ref* ref = dynamic_cast<Ref*>(drawable))
        ref->addRef();
}

void releaseDrawable(Drawable* drawable)
{
    if (Ref* ref = dynamic_cast<Ref*>(drawable))
        ref->release();
}

Model* Model::create(Mesh* mesh)
{
    // The constructor adopts this reference and the destructor releases it.
    if (mesh)
        mesh->addRef();
    return new Model(mesh);
}

Model::Model() = default;

Model::Model(Mesh* mesh) : _mesh(mesh), _partCount(mesh ? mesh->getPartCount() : 0)
{
}

Model::~Model()
{
    releaseAndClear(_mesh);
}

uint32_t Model::getMeshPartCount() const
{
    return _mesh ? _mesh->getPartCount() : 0;
}

uint32_t Model::validatePartCount()
{
    const uint32_t count = getMeshPartCount();
    if (count != _partCount)
        _partCount = count;
    return _partCount;
}

Drawable* Model::clone(NodeCloneContext&)
{
    return Model::create(_mesh);
}

} // namespace qeloce
