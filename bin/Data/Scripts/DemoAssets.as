// The default game's own assets, written at start into a folder of the game's preferences that then joins the
// resource folders: the walker (a skinned model of boxes on seven bones), its walk cycle, and two sounds (the
// wind of the meadow and the beacon's hum), all made here so that the game ships no third-party files.

const String WALKER_MODEL = "Models/DemoWalker.mdl";
const String WALK_ANIMATION = "Anims/DemoWalk.ani";
const String WIND_SOUND = "Sounds/DemoWind.wav";
const String HUM_SOUND = "Sounds/DemoHum.wav";
const float WALK_CYCLE = 1.0f;

// Why the assets are missing, empty while they are there: the help text shows it, as a script prints nowhere.
String missingAssetsReason;

// Writes the assets and adds their folder to the resource folders; false when there is no writable folder. The
// game then plays without them: a cylinder walks in the walker's place and no sound plays.
bool WriteDemoAssets()
{
    String dir = fileSystem.GetAppPreferencesDir("Morvek", "Demo");
    if (dir.empty)
    {
        missingAssetsReason = "There is no preferences folder, so the scene is not saved.";
        return false;
    }
    dir += "Assets/";
    fileSystem.CreateDir(dir);
    fileSystem.CreateDir(dir + "Models");
    fileSystem.CreateDir(dir + "Anims");
    fileSystem.CreateDir(dir + "Sounds");
    bool written = WriteWalkerModel(dir + WALKER_MODEL) && WriteWalkAnimation(dir + WALK_ANIMATION) &&
        WriteSound(dir + WIND_SOUND, false) && WriteSound(dir + HUM_SOUND, true) && cache.AddResourceDir(dir);
    if (!written)
        missingAssetsReason = "Could not write to\n" + dir;
    return written;
}

// The walker's bones: a root at the hips and six children. Every vertex follows one bone.
const Array<String> BONE_NAMES = {"Hips", "Head", "LeftLeg", "RightLeg", "LeftArm", "RightArm"};
// Where each bone sits in model space (feet on y = 0).
const Array<Vector3> BONE_POSITIONS = {Vector3(0.0f, 0.9f, 0.0f), Vector3(0.0f, 1.5f, 0.0f),
    Vector3(-0.13f, 0.9f, 0.0f), Vector3(0.13f, 0.9f, 0.0f), Vector3(-0.34f, 1.45f, 0.0f),
    Vector3(0.34f, 1.45f, 0.0f)};
// Each bone's box, its centre and half size in model space: torso, head, legs, arms.
const Array<Vector3> BOX_CENTERS = {Vector3(0.0f, 1.2f, 0.0f), Vector3(0.0f, 1.68f, 0.0f),
    Vector3(-0.13f, 0.45f, 0.0f), Vector3(0.13f, 0.45f, 0.0f), Vector3(-0.34f, 1.12f, 0.0f),
    Vector3(0.34f, 1.12f, 0.0f)};
const Array<Vector3> BOX_HALVES = {Vector3(0.24f, 0.3f, 0.14f), Vector3(0.14f, 0.15f, 0.14f),
    Vector3(0.09f, 0.45f, 0.1f), Vector3(0.09f, 0.45f, 0.1f), Vector3(0.07f, 0.33f, 0.07f),
    Vector3(0.07f, 0.33f, 0.07f)};

bool WriteWalkerModel(const String&in path)
{
    File@ file = File(path, FILE_WRITE);
    if (!file.open)
        return false;
    uint numBones = BONE_NAMES.length;
    uint numVertices = numBones * 24;

    // One vertex buffer: position, normal, blend weights and blend indices.
    file.WriteFileID("KMDL");
    file.WriteUInt(1);
    file.WriteUInt(numVertices);
    file.WriteUInt(1 | 2 | 256 | 512);
    file.WriteUInt(0);
    file.WriteUInt(0);
    Array<Vector3> faceNormals = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
        Vector3(0, 0, 1), Vector3(0, 0, -1)};
    Array<float> cornerU = {1, -1, -1, 1};
    Array<float> cornerV = {1, 1, -1, -1};
    for (uint bone = 0; bone < numBones; ++bone)
    {
        for (uint face = 0; face < 6; ++face)
        {
            Vector3 n = faceNormals[face];
            Vector3 u(n.y, n.z, n.x);
            Vector3 v = n.CrossProduct(u);
            for (uint corner = 0; corner < 4; ++corner)
            {
                Vector3 offset = n + u * cornerU[corner] + v * cornerV[corner];
                file.WriteVector3(BOX_CENTERS[bone] + offset * BOX_HALVES[bone]);
                file.WriteVector3(n);
                file.WriteFloat(1.0f);
                file.WriteFloat(0.0f);
                file.WriteFloat(0.0f);
                file.WriteFloat(0.0f);
                file.WriteUByte(bone);
                file.WriteUByte(0);
                file.WriteUByte(0);
                file.WriteUByte(0);
            }
        }
    }

    // Two triangles a face. The corners go round so that (b - a) x (c - a) = 4 u x (n x u) = 4 n: every
    // triangle faces outwards.
    file.WriteUInt(1);
    file.WriteUInt(numBones * 36);
    file.WriteUInt(2);
    Array<uint16> order = {0, 1, 2, 0, 2, 3};
    for (uint quad = 0; quad < numBones * 6; ++quad)
    {
        for (uint i = 0; i < 6; ++i)
            file.WriteUShort(uint16(quad * 4 + order[i]));
    }

    // One geometry of one level over all indices, no bone mapping (the blend index is the bone's); no morphs.
    file.WriteUInt(1);
    file.WriteUInt(0);
    file.WriteUInt(1);
    file.WriteFloat(0.0f);
    for (uint i = 0; i < 4; ++i)
        file.WriteUInt(0);
    file.WriteUInt(numBones * 36);
    file.WriteUInt(0);

    // The bones: the root is its own parent; offsets undo the bind position, row by row.
    file.WriteUInt(numBones);
    for (uint bone = 0; bone < numBones; ++bone)
    {
        file.WriteString(BONE_NAMES[bone]);
        file.WriteUInt(0);
        Vector3 position = bone == 0 ? BONE_POSITIONS[0] : BONE_POSITIONS[bone] - BONE_POSITIONS[0];
        file.WriteVector3(position);
        file.WriteQuaternion(Quaternion());
        file.WriteVector3(Vector3(1.0f, 1.0f, 1.0f));
        Vector3 bind = BONE_POSITIONS[bone];
        Array<float> translation = {-bind.x, -bind.y, -bind.z};
        for (uint row = 0; row < 3; ++row)
        {
            for (uint column = 0; column < 3; ++column)
                file.WriteFloat(row == column ? 1.0f : 0.0f);
            file.WriteFloat(translation[row]);
        }
        // The bone's box in its own space bounds the model as the bone moves.
        file.WriteUByte(2);
        Vector3 center = BOX_CENTERS[bone] - bind;
        file.WriteBoundingBox(BoundingBox(center - BOX_HALVES[bone], center + BOX_HALVES[bone]));
    }
    file.WriteBoundingBox(BoundingBox(Vector3(-0.45f, 0.0f, -0.3f), Vector3(0.45f, 1.85f, 0.3f)));
    file.WriteVector3(Vector3(0.0f, 0.9f, 0.0f));
    file.Close();
    return true;
}

// One walk cycle: the legs and arms swing in opposite pairs while the hips dip at each step.
bool WriteWalkAnimation(const String&in path)
{
    File@ file = File(path, FILE_WRITE);
    if (!file.open)
        return false;
    const uint KEYS = 9;
    file.WriteFileID("KANI");
    file.WriteString("DemoWalk");
    file.WriteFloat(WALK_CYCLE);
    file.WriteUInt(5);

    // The hips: position keys only.
    file.WriteString("Hips");
    file.WriteUByte(1);
    file.WriteUInt(KEYS);
    for (uint key = 0; key < KEYS; ++key)
    {
        float phase = float(key) / float(KEYS - 1);
        file.WriteFloat(phase * WALK_CYCLE);
        file.WriteVector3(BONE_POSITIONS[0] + Vector3(0.0f, 0.04f * Abs(Cos(phase * 360.0f)), 0.0f));
    }

    // The limbs: rotation keys about the x axis, legs by 30 degrees and arms by 25, each against its partner.
    Array<float> swings = {30.0f, -30.0f, -25.0f, 25.0f};
    for (uint limb = 0; limb < 4; ++limb)
    {
        file.WriteString(BONE_NAMES[limb + 2]);
        file.WriteUByte(2);
        file.WriteUInt(KEYS);
        for (uint key = 0; key < KEYS; ++key)
        {
            float phase = float(key) / float(KEYS - 1);
            file.WriteFloat(phase * WALK_CYCLE);
            file.WriteQuaternion(Quaternion(swings[limb] * Sin(phase * 360.0f), 0.0f, 0.0f));
        }
    }
    file.Close();
    return true;
}

// A mono 16-bit PCM WAV file of two seconds that loops without a click: the wind is noise, smoothed and swelling
// twice over the loop; the hum is a low chord whose every partial fits a whole number of times into the loop.
bool WriteSound(const String&in path, bool hum)
{
    File@ file = File(path, FILE_WRITE);
    if (!file.open)
        return false;
    const uint RATE = 22050;
    const uint SAMPLES = RATE * 2;
    file.WriteFileID("RIFF");
    file.WriteUInt(36 + SAMPLES * 2);
    file.WriteFileID("WAVE");
    file.WriteFileID("fmt ");
    file.WriteUInt(16);
    file.WriteUShort(1);
    file.WriteUShort(1);
    file.WriteUInt(RATE);
    file.WriteUInt(RATE * 2);
    file.WriteUShort(2);
    file.WriteUShort(16);
    file.WriteFileID("data");
    file.WriteUInt(SAMPLES * 2);

    uint seed = 12345;
    float smoothed = 0.0f;
    for (uint i = 0; i < SAMPLES; ++i)
    {
        // Degrees of a full turn over the loop.
        float turn = 360.0f * float(i) / float(SAMPLES);
        float value;
        if (hum)
            value = (0.5f * Sin(turn * 220.0f) + 0.3f * Sin(turn * 330.0f) + 0.15f * Sin(turn * 440.0f)) *
                (0.75f + 0.25f * Sin(turn * 4.0f));
        else
        {
            seed = seed * 1664525 + 1013904223;
            float noise = float(seed >> 8) / 8388608.0f - 1.0f;
            smoothed += (noise - smoothed) * 0.08f;
            value = smoothed * 2.5f * (0.55f + 0.45f * Sin(turn * 2.0f));
        }
        file.WriteShort(int16(Clamp(value, -1.0f, 1.0f) * 20000.0f));
    }
    file.Close();
    return true;
}
