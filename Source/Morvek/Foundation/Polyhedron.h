// Convex polyhedron of polygonal faces, built from boxes and frusta and clipped by planes.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

class BoundingBox;
class Frustum;
class Matrix3;
class Matrix3x4;
class Plane;

/// Convex solid kept as a list of convex polygonal faces.
class Polyhedron
{
public:
    Polyhedron() = default;
    /// Copies the faces; the working lists start empty.
    Polyhedron(const Polyhedron& polyhedron) : faces(polyhedron.faces) {}
    explicit Polyhedron(const Vector<PODVector<Vector3>>& faces) : faces(faces) {}
    explicit Polyhedron(const BoundingBox& box) { Define(box); }
    explicit Polyhedron(const Frustum& frustum) { Define(frustum); }
    Polyhedron(Polyhedron&& polyhedron) noexcept = default;

    Polyhedron& operator=(const Polyhedron& rhs)
    {
        faces = rhs.faces;
        return *this;
    }
    Polyhedron& operator=(Polyhedron&& rhs) noexcept = default;

    /// Six four-vertex faces of the box.
    void Define(const BoundingBox& box);
    /// Six four-vertex faces of the frustum.
    void Define(const Frustum& frustum);

    void AddFace(const Vector3& v0, const Vector3& v1, const Vector3& v2);
    void AddFace(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3);
    void AddFace(const PODVector<Vector3>& face);

    /// Keep the part on the positive side of the plane, closing the cut with a new face.
    void Clip(const Plane& plane);
    void Clip(const Frustum& frustum);
    void Clip(const BoundingBox& box);

    /// Remove the faces. Their storage is kept for the next faces, so that a polyhedron defined and clipped again
    /// and again allocates nothing once it has seen its largest shape.
    void Clear();

    void Transform(const Matrix3& transform);
    void Transform(const Matrix3x4& transform);
    Polyhedron Transformed(const Matrix3& transform) const;
    Polyhedron Transformed(const Matrix3x4& transform) const;

    unsigned GetNumFaces() const { return faces.Size(); }
    const PODVector<Vector3>& GetFace(unsigned index) const { return faces[index]; }
    bool Empty() const { return faces.Empty(); }

    Vector<PODVector<Vector3>> faces;

private:
    /// Append an empty face, with the storage of a removed one when there is one.
    PODVector<Vector3>& NewFace();
    /// Remove a face, keeping its storage.
    void RemoveFace(unsigned index);

    /// Scratch lists kept between clips so that repeated clipping reuses their storage.
    PODVector<Vector3> cutVertices;
    PODVector<Vector3> workFace;
    /// Storage of removed faces.
    Vector<PODVector<Vector3>> spareFaces;
};

}
