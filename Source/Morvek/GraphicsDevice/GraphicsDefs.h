// Enumerations and constants shared by the graphics device, the renderer, the drawables and the user interface.
#pragma once

namespace Morvek
{

/// How vertices are assembled into primitives.
enum PrimitiveType : int
{
    TRIANGLE_LIST = 0,
    LINE_LIST,
    POINT_LIST,
    TRIANGLE_STRIP,
    LINE_STRIP,
    TRIANGLE_FAN
};

/// Depth and stencil comparison functions.
enum CompareMode : int
{
    CMP_ALWAYS = 0,
    CMP_EQUAL,
    CMP_NOTEQUAL,
    CMP_LESS,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_GREATEREQUAL,
    MAX_COMPAREMODES
};

/// Blending of drawn colours with the render target.
enum BlendMode : int
{
    BLEND_REPLACE = 0,
    BLEND_ADD,
    BLEND_MULTIPLY,
    BLEND_ALPHA,
    BLEND_ADDALPHA,
    BLEND_PREMULALPHA,
    BLEND_INVDESTALPHA,
    BLEND_SUBTRACT,
    BLEND_SUBTRACTALPHA,
    MAX_BLENDMODES
};

/// Face culling; CULL_CCW culls the faces whose vertices run counter-clockwise on screen.
enum CullMode : int
{
    CULL_NONE = 0,
    CULL_CCW,
    CULL_CW,
    MAX_CULLMODES
};

/// Polygon rasterisation.
enum FillMode : int
{
    FILL_SOLID = 0,
    FILL_WIREFRAME,
    FILL_POINT
};

/// Stencil buffer operations.
enum StencilOp : int
{
    OP_KEEP = 0,
    OP_ZERO,
    /// Replace with the reference value.
    OP_REF,
    /// Increment with wrap-around.
    OP_INCR,
    /// Decrement with wrap-around.
    OP_DECR
};

/// What a vertex or index buffer lock hands out.
enum LockState : int
{
    LOCK_NONE = 0,
    LOCK_HARDWARE = 1,
    /// The buffer's CPU shadow copy.
    LOCK_SHADOW = 2,
    /// A scratch buffer borrowed from the graphics device.
    LOCK_SCRATCH = 3
};

/// Vertex elements, in the order they are stored inside a vertex; the mask bit of an element is 1 << element.
enum VertexElement : int
{
    ELEMENT_POSITION = 0,
    ELEMENT_NORMAL,
    ELEMENT_COLOR,
    ELEMENT_TEXCOORD,
    ELEMENT_TEXCOORD2,
    ELEMENT_CUBETEXCOORD,
    ELEMENT_CUBETEXCOORD2,
    ELEMENT_TANGENT,
    ELEMENT_BLENDWEIGHTS,
    ELEMENT_BLENDINDICES,
    ELEMENT_INSTANCEMATRIX1,
    ELEMENT_INSTANCEMATRIX2,
    ELEMENT_INSTANCEMATRIX3,
    MAX_VERTEX_ELEMENTS
};

/// Vertex element mask bits.
static constexpr unsigned MASK_NONE = 0x0;
static constexpr unsigned MASK_POSITION = 1u << ELEMENT_POSITION;
static constexpr unsigned MASK_NORMAL = 1u << ELEMENT_NORMAL;
static constexpr unsigned MASK_COLOR = 1u << ELEMENT_COLOR;
static constexpr unsigned MASK_TEXCOORD = 1u << ELEMENT_TEXCOORD;
static constexpr unsigned MASK_TEXCOORD2 = 1u << ELEMENT_TEXCOORD2;
static constexpr unsigned MASK_CUBETEXCOORD = 1u << ELEMENT_CUBETEXCOORD;
static constexpr unsigned MASK_CUBETEXCOORD2 = 1u << ELEMENT_CUBETEXCOORD2;
static constexpr unsigned MASK_TANGENT = 1u << ELEMENT_TANGENT;
static constexpr unsigned MASK_BLENDWEIGHTS = 1u << ELEMENT_BLENDWEIGHTS;
static constexpr unsigned MASK_BLENDINDICES = 1u << ELEMENT_BLENDINDICES;
static constexpr unsigned MASK_INSTANCEMATRIX1 = 1u << ELEMENT_INSTANCEMATRIX1;
static constexpr unsigned MASK_INSTANCEMATRIX2 = 1u << ELEMENT_INSTANCEMATRIX2;
static constexpr unsigned MASK_INSTANCEMATRIX3 = 1u << ELEMENT_INSTANCEMATRIX3;
/// Every element.
static constexpr unsigned MASK_ALL = (1u << MAX_VERTEX_ELEMENTS) - 1;
/// "All elements of the buffer" in vertex stream binding.
static constexpr unsigned MASK_DEFAULT = 0xffffffff;

/// Description of one vertex element: its bytes in a vertex, its OpenGL attribute and the shader's name for it.
struct VertexElementInfo
{
    /// Bytes the element takes in a vertex.
    unsigned size_;
    /// Components handed to the attribute.
    unsigned components_;
    /// OpenGL component type (GL_FLOAT or GL_UNSIGNED_BYTE).
    unsigned glType_;
    /// Whether integer components are normalised to 0..1.
    bool normalized_;
    /// Fixed attribute location the shader programs bind the element to.
    unsigned location_;
    /// Attribute name in the shader source.
    const char* name_;
};

/// The 13 vertex elements, indexed by VertexElement.
extern const VertexElementInfo VERTEX_ELEMENTS[MAX_VERTEX_ELEMENTS];

/// Attribute locations of the three instance matrix rows, which advance once per instance.
static constexpr unsigned FIRST_INSTANCE_LOCATION = 10;
static constexpr unsigned NUM_INSTANCE_LOCATIONS = 3;

/// How a texture is used.
enum TextureUsage : int
{
    TEXTURE_STATIC = 0,
    TEXTURE_DYNAMIC,
    TEXTURE_RENDERTARGET,
    TEXTURE_DEPTHSTENCIL
};

/// Texture sampling filters; FILTER_DEFAULT follows the graphics device's default.
enum TextureFilterMode : int
{
    FILTER_NEAREST = 0,
    FILTER_BILINEAR,
    FILTER_TRILINEAR,
    FILTER_ANISOTROPIC,
    FILTER_DEFAULT,
    MAX_FILTERMODES
};

/// Texture addressing outside 0..1.
enum TextureAddressMode : int
{
    ADDRESS_WRAP = 0,
    ADDRESS_MIRROR,
    ADDRESS_CLAMP,
    ADDRESS_BORDER,
    MAX_ADDRESSMODES
};

/// Texture coordinates that have an address mode.
enum TextureCoordinate : int
{
    COORD_U = 0,
    COORD_V,
    COORD_W,
    MAX_COORDS
};

/// When a render surface is updated.
enum RenderSurfaceUpdateMode : int
{
    SURFACE_MANUALUPDATE = 0,
    SURFACE_UPDATEVISIBLE,
    SURFACE_UPDATEALWAYS
};

/// Faces of a cube texture.
enum CubeMapFace : int
{
    FACE_POSITIVE_X = 0,
    FACE_NEGATIVE_X,
    FACE_POSITIVE_Y,
    FACE_NEGATIVE_Y,
    FACE_POSITIVE_Z,
    FACE_NEGATIVE_Z,
    MAX_CUBEMAP_FACES
};

/// How the six faces of a cube texture are laid out in one image.
enum CubeMapLayout : int
{
    CML_HORIZONTAL = 0,
    CML_HORIZONTALNVIDIA,
    CML_HORIZONTALCROSS,
    CML_VERTICALCROSS,
    CML_BLENDER
};

/// Shader stages.
enum ShaderType : int
{
    VS = 0,
    PS
};

/// Groups of shader parameters whose upload is skipped while their source object does not change.
enum ShaderParameterGroup : int
{
    SP_FRAME = 0,
    SP_CAMERA,
    SP_VIEWPORT,
    SP_ZONE,
    SP_LIGHT,
    SP_VERTEXLIGHTS,
    SP_MATERIAL,
    SP_OBJECTTRANSFORM,
    MAX_SHADER_PARAMETER_GROUPS
};

/// Texture units by their use. Deferred rendering's buffers share the units of the diffuse and normal maps.
enum TextureUnit : int
{
    TU_DIFFUSE = 0,
    TU_ALBEDOBUFFER = 0,
    TU_NORMAL = 1,
    TU_NORMALBUFFER = 1,
    TU_SPECULAR = 2,
    TU_EMISSIVE = 3,
    TU_ENVIRONMENT = 4,
    TU_LIGHTRAMP = 5,
    TU_LIGHTSHAPE = 6,
    TU_SHADOWMAP = 7,
    TU_FACESELECT = 8,
    TU_INDIRECTION = 9,
    TU_DEPTHBUFFER = 10,
    TU_LIGHTBUFFER = 11,
    TU_VOLUMEMAP = 12,
    TU_ZONE = 13,
    MAX_MATERIAL_TEXTURE_UNITS = 5,
    MAX_NAMED_TEXTURE_UNITS = 14,
    MAX_TEXTURE_UNITS = 16
};

/// Bones one skinned draw can use: the skin matrices the vertex shaders hold, which see it as MAXBONES.
static constexpr unsigned MAX_SKIN_MATRICES = 64;

/// Buffers Graphics::Clear clears.
static constexpr unsigned CLEAR_COLOR = 0x1;
static constexpr unsigned CLEAR_DEPTH = 0x2;
static constexpr unsigned CLEAR_STENCIL = 0x4;

/// Material and texture quality levels.
static constexpr int QUALITY_LOW = 0;
static constexpr int QUALITY_MEDIUM = 1;
static constexpr int QUALITY_HIGH = 2;
static constexpr int QUALITY_MAX = 15;
/// Texture quality levels a texture keeps a mip skip count for.
static constexpr int MAX_TEXTURE_QUALITY_LEVELS = 3;

/// Shadow qualities: bit 0 selects the 24-bit shadow map format, bit 1 the high-quality shaders.
static constexpr int SHADOWQUALITY_LOW_16BIT = 0;
static constexpr int SHADOWQUALITY_LOW_24BIT = 1;
static constexpr int SHADOWQUALITY_HIGH_16BIT = 2;
static constexpr int SHADOWQUALITY_HIGH_24BIT = 3;

/// Vertex streams bound at once.
static constexpr unsigned MAX_VERTEX_STREAMS = 4;
/// Colour render targets bound at once.
static constexpr unsigned MAX_RENDERTARGETS = 4;
/// Largest multisample count of a screen mode.
static constexpr int MAX_MULTISAMPLE = 16;
/// Pooled framebuffer objects unused for longer than this are deleted, in milliseconds.
static constexpr unsigned FRAMEBUFFER_MAX_AGE = 2000;

}
