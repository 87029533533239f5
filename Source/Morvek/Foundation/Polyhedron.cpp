/*
 * Builds convex solids as lists of vertex polygons, from a box, a frustum or faces given one by
 * one, and cuts them down with planes. Every face is added through NewFace and removed through
 * RemoveFace. These move face storage between faces and spareFaces, so Clear, Define and Clip
 * reuse vectors already allocated instead of freeing them. Clip by a plane rebuilds each face in
 * workFace, collects the edge crossings in cutVertices, drops the faces left empty and closes the
 * hole with one face chained from the crossings. The box and frustum clips run it once per plane,
 * and Transform rewrites every vertex in place.
 */
#include <Morvek/Foundation/Polyhedron.h>

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Plane.h>

#include <utility>

namespace Morvek
{

void Polyhedron::Clear()
{
    // Removing from the back each time means Erase shifts no other faces, and each removed face's
    // storage lands in spareFaces.
    while (!faces.Empty())
        RemoveFace(faces.Size() - 1);
}

PODVector<Vector3>& Polyhedron::NewFace()
{
    if (spareFaces.Empty())
        faces.Resize(faces.Size() + 1);
    else
    {
        // The spare is moved rather than copied, so its allocated storage comes along with it.
        faces.Push(std::move(spareFaces.Back()));
        spareFaces.Pop();
    }
    PODVector<Vector3>& face = faces.Back();
    // A face taken from spareFaces still holds the vertices it had when it was removed, so callers
    // always get an empty face only because of this Clear.
    face.Clear();
    return face;
}

void Polyhedron::RemoveFace(unsigned index)
{
    // Moved out first: the faces after it move down into an empty slot, and no storage is released.
    spareFaces.Push(std::move(faces[index]));
    faces.Erase(index);
}

void Polyhedron::Define(const BoundingBox& box)
{
    const Vector3& mn = box.min;
    const Vector3& mx = box.max;
    const Vector3 corners[8] = {
        Vector3(mn.x, mn.y, mn.z),
        Vector3(mx.x, mn.y, mn.z),
        Vector3(mn.x, mx.y, mn.z),
        Vector3(mx.x, mx.y, mn.z),
        Vector3(mn.x, mn.y, mx.z),
        Vector3(mx.x, mn.y, mx.z),
        Vector3(mn.x, mx.y, mx.z),
        Vector3(mx.x, mx.y, mx.z),
    };
    // Corner index bits: 1 = max x, 2 = max y, 4 = max z
    Clear();
    // Faces in order: max x, min x, max y, min y, max z, min z; for example, corners 3, 7, 5 and 1
    // all have bit 1 set.
    AddFace(corners[3], corners[7], corners[5], corners[1]);
    AddFace(corners[6], corners[2], corners[0], corners[4]);
    AddFace(corners[6], corners[7], corners[3], corners[2]);
    AddFace(corners[1], corners[5], corners[4], corners[0]);
    AddFace(corners[7], corners[6], corners[4], corners[5]);
    AddFace(corners[2], corners[3], corners[1], corners[0]);
}

void Polyhedron::Define(const Frustum& frustum)
{
    const Vector3* v = frustum.vertices;
    Clear();
    AddFace(v[0], v[4], v[5], v[1]);
    AddFace(v[7], v[3], v[2], v[6]);
    AddFace(v[7], v[4], v[0], v[3]);
    AddFace(v[1], v[5], v[6], v[2]);
    AddFace(v[4], v[7], v[6], v[5]);
    AddFace(v[3], v[0], v[1], v[2]);
}

void Polyhedron::AddFace(const Vector3& v0, const Vector3& v1, const Vector3& v2)
{
    PODVector<Vector3>& face = NewFace();
    face.Resize(3);
    face[0] = v0;
    face[1] = v1;
    face[2] = v2;
}

void Polyhedron::AddFace(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3)
{
    PODVector<Vector3>& face = NewFace();
    face.Resize(4);
    face[0] = v0;
    face[1] = v1;
    face[2] = v2;
    face[3] = v3;
}

// Assigns into the face NewFace returns, so a reused spare's storage takes the copy.
void Polyhedron::AddFace(const PODVector<Vector3>& face) { NewFace() = face; }

void Polyhedron::Clip(const Plane& plane)
{
    // Gathers, over all faces, every point where an edge crosses the plane; it is only read after
    // the face loop.
    cutVertices.Clear();

    for (unsigned i = 0; i < faces.Size(); ++i)
    {
        PODVector<Vector3>& face = faces[i];
        // The face is rebuilt in workFace and copied back at the end, so it keeps its own storage;
        // an empty face stays empty and is removed below.
        workFace.Clear();
        if (face.Empty())
            continue;

        Vector3 lastVertex;
        float lastDistance = 0.0f;
        for (unsigned j = 0; j < face.Size(); ++j)
        {
            const Vector3& vertex = face[j];
            const float distance = plane.Distance(vertex);
            // A vertex on the plane counts as kept, so a face touching the plane from the positive
            // side is not cut.
            if (distance >= 0.0f)
            {
                // At j == 0 there is no previous vertex; the edge from the last vertex back into
                // the first is handled after the loop.
                if (j > 0 && lastDistance < 0.0f)
                {
                    // t is where the distance reaches zero along the edge: lastDistance -1 and
                    // distance 3 give t = -1 / -4 = 0.25, and -1 + 0.25 * 4 = 0. The crossing is
                    // pushed before the kept vertex, keeping the polygon's order.
                    const float t = lastDistance / (lastDistance - distance);
                    const Vector3 clippedVertex = lastVertex + (vertex - lastVertex) * t;
                    workFace.Push(clippedVertex);
                    cutVertices.Push(clippedVertex);
                }
                workFace.Push(vertex);
            }
            else if (j > 0 && lastDistance >= 0.0f)
            {
                // Leaving the positive side, only the crossing is kept and the vertex itself is
                // dropped.
                const float t = lastDistance / (lastDistance - distance);
                const Vector3 clippedVertex = lastVertex + (vertex - lastVertex) * t;
                workFace.Push(clippedVertex);
                cutVertices.Push(clippedVertex);
            }
            lastVertex = vertex;
            lastDistance = distance;
        }

        // The closing edge from the last vertex back to the first
        const Vector3& vertex = face[0];
        const float distance = plane.Distance(vertex);
        // The signs differ on the closing edge; its crossing is pushed last, which in the cyclic
        // order lies between the last vertex and the first.
        if ((distance < 0.0f && lastDistance >= 0.0f) || (distance >= 0.0f && lastDistance < 0.0f))
        {
            const float t = lastDistance / (lastDistance - distance);
            const Vector3 clippedVertex = lastVertex + (vertex - lastVertex) * t;
            workFace.Push(clippedVertex);
            cutVertices.Push(clippedVertex);
        }

        // A face clipped down to a line or a point vanishes
        if (workFace.Size() < 3)
            workFace.Clear();
        face = workFace;
    }

    // Walks backwards, so Erase shifts only faces already checked. After i reaches zero it wraps
    // to the largest unsigned value, which ends the loop; with no faces, the start value Size() -
    // 1 already fails the test.
    for (unsigned i = faces.Size() - 1; i < faces.Size(); --i)
    {
        if (faces[i].Empty())
            RemoveFace(i);
    }

    // Remove duplicate cut vertices (two faces meet at each cut)
    for (unsigned i = 0; i < cutVertices.Size(); ++i)
    {
        // Walking j down from the end keeps erases from skipping unchecked entries; later copies
        // of cutVertices[i] are removed, while entry i itself stays.
        for (unsigned j = cutVertices.Size() - 1; j > i; --j)
        {
            if (cutVertices[j].Equals(cutVertices[i]))
                cutVertices.Erase(j);
        }
    }

    // Close the cut with a new face; three cut vertices (a corner cut off) get none
    if (cutVertices.Size() > 3)
    {
        workFace.Clear();
        // Each vertex moves from cutVertices to workFace, so cutVertices ends empty for the next
        // clip.
        Vector3 lastVertex = cutVertices[0];
        workFace.Push(lastVertex);
        cutVertices.Erase(0);

        // Chain the cut vertices by nearest neighbour
        while (!cutVertices.Empty())
        {
            // Infinity makes the first candidate always win, so bestIndex always names an existing
            // entry.
            float bestDistanceSquared = M_INFINITY;
            unsigned bestIndex = 0;
            for (unsigned i = 0; i < cutVertices.Size(); ++i)
            {
                const float distanceSquared = (cutVertices[i] - lastVertex).LengthSquared();
                if (distanceSquared < bestDistanceSquared)
                {
                    bestDistanceSquared = distanceSquared;
                    bestIndex = i;
                }
            }
            lastVertex = cutVertices[bestIndex];
            workFace.Push(lastVertex);
            cutVertices.Erase(bestIndex);
        }

        NewFace() = workFace;
    }
}

void Polyhedron::Clip(const Frustum& frustum)
{
    // Each plane clips what the previous ones left, so the result is the part on the positive side
    // of every plane.
    for (const Plane& plane : frustum.planes)
        Clip(plane);
}

void Polyhedron::Clip(const BoundingBox& box)
{
    const Vector3& mn = box.min;
    const Vector3& mx = box.max;
    // Each plane through three corners of one side, wound so that its normal points into the box
    const Plane planes[6] = {
        Plane(Vector3(mx.x, mn.y, mn.z), Vector3(mx.x, mn.y, mx.z), Vector3(mx.x, mx.y, mn.z)),
        Plane(Vector3(mn.x, mn.y, mn.z), Vector3(mn.x, mx.y, mn.z), Vector3(mn.x, mn.y, mx.z)),
        Plane(Vector3(mn.x, mx.y, mn.z), Vector3(mx.x, mx.y, mn.z), Vector3(mn.x, mx.y, mx.z)),
        Plane(Vector3(mn.x, mn.y, mn.z), Vector3(mn.x, mn.y, mx.z), Vector3(mx.x, mn.y, mn.z)),
        Plane(Vector3(mn.x, mn.y, mx.z), Vector3(mn.x, mx.y, mx.z), Vector3(mx.x, mn.y, mx.z)),
        Plane(Vector3(mn.x, mn.y, mn.z), Vector3(mx.x, mn.y, mn.z), Vector3(mn.x, mx.y, mn.z)),
    };
    for (const Plane& plane : planes)
        Clip(plane);
}

void Polyhedron::Transform(const Matrix3& transform)
{
    // Vertices are rewritten in place; the number and order of faces and vertices stay the same.
    for (unsigned i = 0; i < faces.Size(); ++i)
    {
        PODVector<Vector3>& face = faces[i];
        for (unsigned j = 0; j < face.Size(); ++j)
            face[j] = transform * face[j];
    }
}

void Polyhedron::Transform(const Matrix3x4& transform)
{
    for (unsigned i = 0; i < faces.Size(); ++i)
    {
        PODVector<Vector3>& face = faces[i];
        for (unsigned j = 0; j < face.Size(); ++j)
            face[j] = transform * face[j];
    }
}

Polyhedron Polyhedron::Transformed(const Matrix3& transform) const
{
    // The copy constructor copies only faces, so the copy starts with empty scratch and spare
    // lists.
    Polyhedron transformed(*this);
    transformed.Transform(transform);
    return transformed;
}

Polyhedron Polyhedron::Transformed(const Matrix3x4& transform) const
{
    Polyhedron transformed(*this);
    transformed.Transform(transform);
    return transformed;
}

}
