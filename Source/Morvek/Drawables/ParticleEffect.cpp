/*
 * Reads and writes a particle effect description kept as XML, lets editors change its fields and
 * key frames, and draws the random per-particle values that emitters ask for. BeginLoad parses the
 * stream and hands the root to ReadDocument. ReadDocument resets every field first, then overrides
 * only the elements present. The material is only named at that point: a background load queues it
 * with the resource cache, and EndLoad looks it up. Save writes every field back as one element
 * each. The frame helpers bound colour and texture key frames by MAX_PARTICLE_FRAMES, and
 * AddColorFrame and AddTextureFrame keep the frames ordered by time.
 */
#include <Morvek/Drawables/ParticleEffect.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

// The floor used by SetMinEmissionRate and SetMaxEmissionRate. ReadDocument assigns rates directly
// and does not apply it.
static constexpr float MIN_EMISSION_RATE = 0.01f;

/// The "value" of an element, or its "min" and "max" when both are present.
template <class T, class Getter> static void ReadPair(const XMLElement& element, T& min, T& max, Getter get)
{
    // An element with only one of the two attributes falls back to "value" for both limits, so a
    // lone "min" is ignored.
    if (element.HasAttribute("min") && element.HasAttribute("max"))
    {
        min = get(element, "min");
        max = get(element, "max");
    }
    else
        min = max = get(element, "value");
}

// These adapters give ReadPair one getter shape per value type, since the XMLElement getters
// differ in name.
static float FloatAttr(const XMLElement& element, const char* name) { return element.GetFloat(name); }
static Vector2 Vector2Attr(const XMLElement& element, const char* name) { return element.GetVector2(name); }
static Vector3 Vector3Attr(const XMLElement& element, const char* name) { return element.GetVector3(name); }

/// A negative phase time in a document means a phase without end.
static float PhaseTime(float time) { return time < 0.0f ? M_INFINITY : time; }

/// Insert after the frames of the same or an earlier time.
template <class T> static void InsertByTime(Vector<T>& frames, T frame)
{
    // The frame is a copy: the caller's may live in the list that grows here.
    unsigned index = 0;
    // Using <= keeps frames of equal time in insertion order. For example, with times 0, 1, 1, a
    // new frame at 1 goes to index 3 and one at 0.5 goes to index 1.
    while (index < frames.Size() && frames[index].time <= frame.time)
        ++index;
    frames.Insert(index, frame);
}

/// Store a copy at the index, growing the list to index + 1 frames; false for an index at or past the limit.
template <class T> static bool SetFrame(Vector<T>& frames, unsigned index, T frame)
{
    // The limit is checked before any resize, so an index such as 4294967295 cannot make index + 1
    // wrap to 0 or request a huge list.
    if (index >= MAX_PARTICLE_FRAMES)
        return false;
    // The frame is taken by value, so it stays valid even when the caller passed an element of
    // this same list and Resize moves the storage.
    if (frames.Size() <= index)
        frames.Resize(index + 1);
    frames[index] = frame;
    return true;
}

template <class T> static void ResizeFrames(Vector<T>& frames, unsigned num)
{
    // A count above the limit gives exactly MAX_PARTICLE_FRAMES frames. A smaller count than the
    // current size drops frames from the end.
    num = Min(num, MAX_PARTICLE_FRAMES);
    if (frames.Size() != num)
        frames.Resize(num);
}

template <class T> static void RemoveFrame(Vector<T>& frames, unsigned index)
{
    // This guards Size() - 1, which would wrap to the largest unsigned value on an empty list.
    if (frames.Empty())
        return;
    // An index past the end is clamped to the last frame, so index 9 on three frames erases frame
    // 2.
    frames.Erase(Min(index, frames.Size() - 1));
}

template <class T> static void SortByTime(Vector<T>& frames)
{
    // The list is rebuilt through InsertByTime from a copy, so frames of equal time keep their
    // order. For example, times 2, 1a, 1b become 1a, 1b, 2. The cost grows with the square of the
    // frame count.
    const Vector<T> old = frames;
    frames.Clear();
    for (const T& frame : old)
        InsertByTime(frames, frame);
}

// Fields get their values only in ResetToDefaults, so the constructor must call it before any load
// or getter.
ParticleEffect::ParticleEffect(Context* context) : Resource(context) { ResetToDefaults(); }

ParticleEffect::~ParticleEffect() = default;

void ParticleEffect::RegisterObject(Context* context) { context->RegisterFactory<ParticleEffect>(); }

// Elements absent from a document keep these values, because Load and ReadDocument both start
// here. The colour list ends empty here; only ReadDocument adds the fallback white frame.
void ParticleEffect::ResetToDefaults()
{
    material_.Reset();
    numParticles_ = 10;
    updateInvisible_ = false;
    relative_ = true;
    scaled_ = true;
    sorted_ = false;
    animationLodBias_ = 0.0f;
    emitterType_ = EMITTER_SPHERE;
    emitterSize_ = Vector3::ZERO;
    minDirection_ = Vector3(-1.0f, -1.0f, -1.0f);
    maxDirection_ = Vector3::ONE;
    constantForce_ = Vector3::ZERO;
    dampingForce_ = 0.0f;
    activeTime_ = 0.0f;
    inactiveTime_ = 0.0f;
    minEmissionRate_ = 10.0f;
    maxEmissionRate_ = 10.0f;
    minParticleSize_ = Vector2(0.1f, 0.1f);
    maxParticleSize_ = Vector2(0.1f, 0.1f);
    minTimeToLive_ = 1.0f;
    maxTimeToLive_ = 1.0f;
    minVelocity_ = 1.0f;
    maxVelocity_ = 1.0f;
    minRotation_ = 0.0f;
    maxRotation_ = 0.0f;
    minRotationSpeed_ = 0.0f;
    maxRotationSpeed_ = 0.0f;
    sizeAdd_ = 0.0f;
    sizeMul_ = 1.0f;
    colorFrames_.Clear();
    textureFrames_.Clear();
}

bool ParticleEffect::BeginLoad(Deserializer& source)
{
    SharedPtr<XMLFile> file(new XMLFile(context_));
    const char* reason = nullptr;
    if (!file->Load(source))
        reason = "not a well-formed XML document";
    else if (file->GetRoot().IsNull())
        reason = "the document has no root element";
    // Failing before ReadDocument runs leaves every field as it was before this load.
    if (reason)
    {
        ReportFailure("Particle effect", GetName(), reason);
        return false;
    }

    // The name is cleared first so that a name left by an earlier document cannot reach EndLoad.
    loadMaterialName_.Clear();
    // The material is always deferred here, even for a synchronous load. The name is kept, and
    // EndLoad does the lookup.
    ReadDocument(file->GetRoot(), true);
    // Only a background load queues the material with the cache, so it can load alongside before
    // EndLoad asks for it.
    if (!loadMaterialName_.Empty() && GetAsyncLoadState() == ASYNC_STATE_LOADING)
    {
        if (auto* cache = GetSubsystem<ResourceCache>())
            cache->BackgroundLoadResource<Material>(loadMaterialName_, true, this);
    }
    return true;
}

bool ParticleEffect::EndLoad()
{
    // The name is empty when the document had no material element or gave it an empty name. The
    // material then stays null, as ReadDocument's reset left it.
    if (!loadMaterialName_.Empty())
    {
        auto* cache = GetSubsystem<ResourceCache>();
        // Without a cache subsystem, the material is set to null.
        SetMaterial(cache ? cache->GetResource<Material>(loadMaterialName_) : nullptr);
        // The name is cleared so that a later EndLoad does not set the same material again.
        loadMaterialName_.Clear();
    }
    return true;
}

bool ParticleEffect::Save(Serializer& dest) const
{
    SharedPtr<XMLFile> file(new XMLFile(context_));
    // BeginLoad does not check the root's name, so any root element is accepted on the way back
    // in.
    XMLElement root = file->CreateRoot("particleeffect");
    if (!Save(root))
        return false;
    return file->Save(dest);
}

bool ParticleEffect::Load(const XMLElement& source)
{
    // The reset happens before the null check, so a null element still leaves defaults behind.
    // ReadDocument then resets a second time.
    ResetToDefaults();
    if (source.IsNull())
        return false;
    ReadDocument(source, false);
    return true;
}

void ParticleEffect::ReadDocument(const XMLElement& source, bool deferMaterial)
{
    ResetToDefaults();

    if (source.HasChild("material"))
    {
        const String name = source.GetChild("material").GetAttribute("name");
        if (deferMaterial)
            loadMaterialName_ = name;
        else if (auto* cache = GetSubsystem<ResourceCache>())
            SetMaterial(cache->GetResource<Material>(name));
    }
    // The integer is cast to unsigned, and SetNumParticles turns what was negative into 0, so
    // value="-5" gives 0.
    if (source.HasChild("numparticles"))
        SetNumParticles(static_cast<unsigned>(source.GetChild("numparticles").GetInt("value")));
    if (source.HasChild("updateinvisible"))
        updateInvisible_ = source.GetChild("updateinvisible").GetBool("enable");
    if (source.HasChild("relative"))
        relative_ = source.GetChild("relative").GetBool("enable");
    if (source.HasChild("scaled"))
        scaled_ = source.GetChild("scaled").GetBool("enable");
    if (source.HasChild("sorted"))
        sorted_ = source.GetChild("sorted").GetBool("enable");
    if (source.HasChild("animlodbias"))
        animationLodBias_ = source.GetChild("animlodbias").GetFloat("value");
    if (source.HasChild("emittertype"))
    {
        // The value is lower-cased so that "Box" and "Sphere", as Save writes them, match here.
        const String type = source.GetChild("emittertype").GetAttributeLower("value");
        // "point" is a sphere of size zero. An unrecognised type keeps the current emitter type
        // and size.
        if (type == "point")
        {
            emitterType_ = EMITTER_SPHERE;
            emitterSize_ = Vector3::ZERO;
        }
        else if (type == "box")
            emitterType_ = EMITTER_BOX;
        else if (type == "sphere")
            emitterType_ = EMITTER_SPHERE;
    }
    // These are read after emittertype, so a point emitter with an emittersize or emitterradius
    // element still gets that size. When both appear, emitterradius wins, putting the radius on
    // all three axes.
    if (source.HasChild("emittersize"))
        emitterSize_ = source.GetChild("emittersize").GetVector3("value");
    if (source.HasChild("emitterradius"))
    {
        const float radius = source.GetChild("emitterradius").GetFloat("value");
        emitterSize_ = Vector3(radius, radius, radius);
    }
    if (source.HasChild("direction"))
        ReadPair(source.GetChild("direction"), minDirection_, maxDirection_, Vector3Attr);
    if (source.HasChild("constantforce"))
        constantForce_ = source.GetChild("constantforce").GetVector3("value");
    if (source.HasChild("dampingforce"))
        dampingForce_ = source.GetChild("dampingforce").GetFloat("value");
    if (source.HasChild("activetime"))
        activeTime_ = PhaseTime(source.GetChild("activetime").GetFloat("value"));
    if (source.HasChild("inactivetime"))
        inactiveTime_ = PhaseTime(source.GetChild("inactivetime").GetFloat("value"));
    // Rates are kept as read, 0 included, so that a document survives a round trip; the emitter floors them.
    if (source.HasChild("emissionrate"))
        ReadPair(source.GetChild("emissionrate"), minEmissionRate_, maxEmissionRate_, FloatAttr);
    // An interval overrides an emissionrate read above. The shortest interval gives the highest
    // rate, so min 0.5 and max 2 seconds give rates of 2 and 0.5 per second.
    if (source.HasChild("interval"))
    {
        float minInterval = 0.0f;
        float maxInterval = 0.0f;
        ReadPair(source.GetChild("interval"), minInterval, maxInterval, FloatAttr);
        maxEmissionRate_ = 1.0f / minInterval;
        minEmissionRate_ = 1.0f / maxInterval;
    }
    if (source.HasChild("particlesize"))
        ReadPair(source.GetChild("particlesize"), minParticleSize_, maxParticleSize_, Vector2Attr);
    if (source.HasChild("timetolive"))
        ReadPair(source.GetChild("timetolive"), minTimeToLive_, maxTimeToLive_, FloatAttr);
    if (source.HasChild("velocity"))
        ReadPair(source.GetChild("velocity"), minVelocity_, maxVelocity_, FloatAttr);
    if (source.HasChild("rotation"))
        ReadPair(source.GetChild("rotation"), minRotation_, maxRotation_, FloatAttr);
    if (source.HasChild("rotationspeed"))
        ReadPair(source.GetChild("rotationspeed"), minRotationSpeed_, maxRotationSpeed_, FloatAttr);
    if (source.HasChild("sizedelta"))
    {
        const XMLElement element = source.GetChild("sizedelta");
        // Each attribute changes its field only when present, so add alone keeps the default
        // multiplier of 1.
        if (element.HasAttribute("add"))
            sizeAdd_ = element.GetFloat("add");
        if (element.HasAttribute("mul"))
            sizeMul_ = element.GetFloat("mul");
    }
    // A single colour becomes one frame at time 0.
    if (source.HasChild("color"))
        colorFrames_.Push(ColorFrame(source.GetChild("color").GetColor("value")));
    if (source.HasChild("colorfade"))
    {
        // A colorfade replaces any single colour read above. Each sibling is appended in document
        // order, not sorted by time.
        colorFrames_.Clear();
        for (XMLElement element = source.GetChild("colorfade"); element; element = element.GetNext("colorfade"))
            colorFrames_.Push(ColorFrame(element.GetColor("color"), element.GetFloat("time")));
    }
    // Texture frames are likewise appended in document order, without sorting.
    for (XMLElement element = source.GetChild("texanim"); element; element = element.GetNext("texanim"))
        textureFrames_.Push(TextureFrame(element.GetRect("uv"), element.GetFloat("time")));

    // After any read, the effect has at least one colour frame, and that frame is white when the
    // document names none.
    if (colorFrames_.Empty())
        colorFrames_.Push(ColorFrame(Color::WHITE));
}

bool ParticleEffect::Save(XMLElement& dest) const
{
    if (dest.IsNull())
        return false;

    const auto child = [&dest](const char* name) { return dest.CreateChild(name); };
    // The pair helper always writes both min and max, which ReadPair reads back as a pair rather
    // than falling back to "value".
    const auto pair = [&child](const char* name, float min, float max) {
        XMLElement element = child(name);
        element.SetFloat("min", min);
        element.SetFloat("max", max);
    };

    // An effect without a material writes an empty name, which EndLoad then skips.
    child("material").SetAttribute("name", material_ ? material_->GetName() : String::EMPTY);
    child("numparticles").SetInt("value", static_cast<int>(numParticles_));
    child("updateinvisible").SetBool("enable", updateInvisible_);
    child("relative").SetBool("enable", relative_);
    child("scaled").SetBool("enable", scaled_);
    child("sorted").SetBool("enable", sorted_);
    child("animlodbias").SetFloat("value", animationLodBias_);
    // Every type other than box is written as "Sphere". A point emitter was already stored as a
    // zero-size sphere and reads back the same way.
    child("emittertype").SetAttribute("value", emitterType_ == EMITTER_BOX ? "Box" : "Sphere");
    child("emittersize").SetVector3("value", emitterSize_);
    XMLElement direction = child("direction");
    direction.SetVector3("min", minDirection_);
    direction.SetVector3("max", maxDirection_);
    child("constantforce").SetVector3("value", constantForce_);
    child("dampingforce").SetFloat("value", dampingForce_);
    child("activetime").SetFloat("value", activeTime_);
    child("inactivetime").SetFloat("value", inactiveTime_);
    pair("emissionrate", minEmissionRate_, maxEmissionRate_);
    XMLElement size = child("particlesize");
    size.SetVector2("min", minParticleSize_);
    size.SetVector2("max", maxParticleSize_);
    pair("timetolive", minTimeToLive_, maxTimeToLive_);
    pair("velocity", minVelocity_, maxVelocity_);
    pair("rotation", minRotation_, maxRotation_);
    pair("rotationspeed", minRotationSpeed_, maxRotationSpeed_);
    XMLElement sizeDelta = child("sizedelta");
    sizeDelta.SetFloat("add", sizeAdd_);
    sizeDelta.SetFloat("mul", sizeMul_);

    // One frame is written as a color element and loses its time, which reads back as 0. Several
    // frames become colorfade elements. No frames writes nothing, which reads back as one white
    // frame.
    if (colorFrames_.Size() == 1)
        child("color").SetColor("value", colorFrames_[0].color);
    else if (colorFrames_.Size() > 1)
    {
        for (const ColorFrame& frame : colorFrames_)
        {
            XMLElement element = child("colorfade");
            element.SetColor("color", frame.color);
            element.SetFloat("time", frame.time);
        }
    }
    for (const TextureFrame& frame : textureFrames_)
    {
        XMLElement element = child("texanim");
        // The rectangle is written as a four-component vector, which ReadDocument takes back with
        // GetRect.
        element.SetVector4("uv", frame.uv.ToVector4());
        element.SetFloat("time", frame.time);
    }
    return true;
}

void ParticleEffect::SetMaterial(Material* material) { material_ = material; }

// Any count of 2147483648 or more is negative once cast and becomes 0. For example, 4294967295
// gives 0.
void ParticleEffect::SetNumParticles(unsigned num) { numParticles_ = static_cast<int>(num) < 0 ? 0u : num; }

void ParticleEffect::SetMinEmissionRate(float rate) { minEmissionRate_ = Max(rate, MIN_EMISSION_RATE); }

void ParticleEffect::SetMaxEmissionRate(float rate) { maxEmissionRate_ = Max(rate, MIN_EMISSION_RATE); }

void ParticleEffect::SetMinTimeToLive(float time) { minTimeToLive_ = Max(time, 0.0f); }

void ParticleEffect::SetMaxTimeToLive(float time) { maxTimeToLive_ = Max(time, 0.0f); }

void ParticleEffect::SetColorFrame(unsigned index, const ColorFrame& frame)
{
    // A refused index leaves the list unchanged and logs the index.
    if (!SetFrame(colorFrames_, index, frame))
        ReportFailure("Particle effect", GetName(), ToString("color frame index %u is beyond the limit", index));
}

void ParticleEffect::AddColorFrame(const ColorFrame& frame) { InsertByTime(colorFrames_, frame); }

void ParticleEffect::RemoveColorFrame(unsigned index) { RemoveFrame(colorFrames_, index); }

void ParticleEffect::SetNumColorFrames(unsigned num) { ResizeFrames(colorFrames_, num); }

void ParticleEffect::SortColorFrames() { SortByTime(colorFrames_); }

void ParticleEffect::SetTextureFrame(unsigned index, const TextureFrame& frame)
{
    if (!SetFrame(textureFrames_, index, frame))
        ReportFailure("Particle effect", GetName(), ToString("texture frame index %u is beyond the limit", index));
}

void ParticleEffect::AddTextureFrame(const TextureFrame& frame) { InsertByTime(textureFrames_, frame); }

void ParticleEffect::RemoveTextureFrame(unsigned index) { RemoveFrame(textureFrames_, index); }

void ParticleEffect::SetNumTextureFrames(unsigned num) { ResizeFrames(textureFrames_, num); }

void ParticleEffect::SortTextureFrames() { SortByTime(textureFrames_); }

const ColorFrame* ParticleEffect::GetColorFrame(unsigned index) const
{
    // The pointer refers into the list, so a later add, resize or sort can invalidate it.
    return index < colorFrames_.Size() ? &colorFrames_[index] : nullptr;
}

const TextureFrame* ParticleEffect::GetTextureFrame(unsigned index) const
{
    return index < textureFrames_.Size() ? &textureFrames_[index] : nullptr;
}

Vector3 ParticleEffect::GetRandomDirection() const
{
    // Each axis draws its own factor, so the direction falls anywhere in the box between the
    // limits, not just on the line between them. The defaults of -1 to 1 on each axis therefore
    // give vectors that are generally not of unit length.
    const float z = Lerp(minDirection_.z, maxDirection_.z, Random(1.0f));
    const float y = Lerp(minDirection_.y, maxDirection_.y, Random(1.0f));
    const float x = Lerp(minDirection_.x, maxDirection_.x, Random(1.0f));
    return Vector3(x, y, z);
}

Vector2 ParticleEffect::GetRandomSize() const
{
    // One factor serves both axes, which keeps the size on the line from min to max. For example,
    // min (1,2), max (3,4) and t 0.5 give (2,3).
    const float t = Random(1.0f);
    return minParticleSize_ * (1.0f - t) + maxParticleSize_ * t;
}

// A min above max is not reordered; the interpolation simply runs the other way.
float ParticleEffect::GetRandomVelocity() const { return Lerp(minVelocity_, maxVelocity_, Random(1.0f)); }

float ParticleEffect::GetRandomTimeToLive() const { return Lerp(minTimeToLive_, maxTimeToLive_, Random(1.0f)); }

float ParticleEffect::GetRandomRotationSpeed() const
{
    return Lerp(minRotationSpeed_, maxRotationSpeed_, Random(1.0f));
}

float ParticleEffect::GetRandomRotation() const { return Lerp(minRotation_, maxRotation_, Random(1.0f)); }

}
