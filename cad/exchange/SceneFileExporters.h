#pragma once
// The IGES and STEP entries of a scene: neither format is written, so both
// save operations report failure and create no file. Their node walk gathers
// the scene's shape models.

#include <vector>

namespace qeloce
{

class Matrix;
class Node;
class Scene;
class ShapeModel;

class ShapeModelCollector
{
public:
    /// Collects the shape models of plain and shape nodes, skipping joints and sketches with their subtrees.
    void VisitNode(Node* node, const Matrix& matrix);
    const std::vector<ShapeModel*>& models() const { return _models; }

private:
    std::vector<ShapeModel*> _models;
};

class IGESExporter : public ShapeModelCollector
{
public:
    bool SaveToIGESFile(Scene*, const char*) { return false; }
};

class STEPExporter : public ShapeModelCollector
{
public:
    bool SaveToStepFile(Scene*, const char*) { return false; }
};

} // namespace qeloce
