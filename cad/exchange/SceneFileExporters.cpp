/*
 * Walks a node tree depth first and gathers its shape models in _models, parents before children;
 * a node of another type is skipped together with everything below it.
 */
#include "cad/exchange/SceneFileExporters.h"

#include "cad/exchange/ExportSupport.h"
#include "cad/math/Matrix.h"
#include "cad/scene/Node.h"

namespace qeloce
{

void ShapeModelCollector::VisitNode(Node* node, const Matrix& matrix)
{
    if (node->getType() != Node::NODE)
        return;
    if (ShapeModel* model = shapeModelOf(node))
        _models.push_back(model);
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
    {
        Matrix m = matrix;
        m.multiply(child->getMatrix());
        VisitNode(child, m);
    }
}

} // namespace qeloce
