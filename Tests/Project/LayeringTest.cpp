// Engine areas depend only on areas below them (ARCHITECTURE.md): a new include that points up the layers
// fails here with the file and the include named, and so does a window-system header in the user interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace
{

// The layers from the bottom up. Areas of one layer (GraphicsDevice and Audio; Renderer and Input) do not include each
// other.
const std::map<std::string, int> LAYERS = {{"Foundation", 0}, {"Resources", 1}, {"Scene", 2}, {"GraphicsDevice", 3},
    {"Audio", 3}, {"Renderer", 4}, {"Input", 4}, {"Drawables", 5}, {"UI", 6}, {"Engine", 7}, {"Script", 8},
    {"ScriptAPI", 9}};

// Areas that reach the window system only through the engine's own interfaces (Input, the graphics device): none of
// their files includes a window-system header.
const std::set<std::string> WITHOUT_WINDOW_SYSTEM = {"UI"};

// The edges that point up on purpose, as "area/file -> included area/header", each with its reason; ARCHITECTURE.md
// lists the same. An edge that no longer exists fails too, so that the list stays exact.
const std::set<std::string> ALLOWED = {
    // The script subsystem registers the script API areas when it creates its script engine.
    "Script/Script.cpp -> ScriptAPI/ScriptAPI.h",
    // Scene components draw their debug geometry into the renderer's debug renderer when asked to.
    "Scene/SplinePath.cpp -> Renderer/DebugRenderer.h",
    // Positional sound sources draw their distance spheres and cones the same way.
    "Audio/SoundSource3D.cpp -> Renderer/DebugRenderer.h",
    // The debug renderer draws the bones of animated models' skeletons.
    "Renderer/DebugRenderer.cpp -> Drawables/Skeleton.h",
    // Render surfaces hold the viewports the renderer draws into them.
    "GraphicsDevice/RenderSurface.cpp -> Renderer/Viewport.h",
    // The device registers the graphics classes of every graphics area when it starts.
    "GraphicsDevice/Graphics.cpp -> Drawables/GraphicsLibrary.h",
    // A render path's "renderui" command draws the user interface into the view's outputs.
    "Renderer/View.cpp -> UI/UI.h",
};

// Where the name an include line includes starts; npos for any other line.
std::size_t IncludedNameStart(const std::string& line)
{
    const std::size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#')
        return std::string::npos;
    const std::size_t directive = line.find_first_not_of(" \t", hash + 1);
    if (directive == std::string::npos || line.compare(directive, 7, "include") != 0)
        return std::string::npos;
    return line.find_first_not_of(" \t", directive + 7);
}

// Whether the line includes a header of the window system ("#include <SDL2/...>" or "#include <SDL.h>").
bool IsWindowSystemInclude(const std::string& line)
{
    const std::size_t start = IncludedNameStart(line);
    return start != std::string::npos && (line.compare(start, 4, "<SDL") == 0 || line.compare(start, 4, "\"SDL") == 0);
}

// The area and header of an engine include ("#include <Morvek/Area/Header.h>"), or false for any other line.
bool ParseEngineInclude(const std::string& line, std::string& area, std::string& header)
{
    const std::string prefix = "<Morvek/";
    const std::size_t start = IncludedNameStart(line);
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
        return false;
    const std::size_t slash = line.find('/', start + prefix.size());
    const std::size_t end = line.find('>', start);
    if (slash == std::string::npos || end == std::string::npos || slash > end)
        return false;
    area = line.substr(start + prefix.size(), slash - start - prefix.size());
    header = line.substr(slash + 1, end - slash - 1);
    return true;
}

}

TEST(Layering, IncludesPointDownTheLayers)
{
    const fs::path root = fs::path(MORVEK_SOURCE_DIR) / "Source" / "Morvek";
    unsigned checked = 0;
    std::set<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (!entry.is_regular_file() || entry.path().parent_path() == root)
            continue;
        const std::string area = entry.path().parent_path().filename().string();
        const auto layer = LAYERS.find(area);
        ASSERT_NE(layer, LAYERS.end()) << "area " << area << " has no layer: add it to ARCHITECTURE.md and this test";

        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
        {
            std::string includedArea, header;
            if (!ParseEngineInclude(line, includedArea, header) || includedArea == area)
                continue;
            ++checked;
            const std::string edge =
                area + "/" + entry.path().filename().string() + " -> " + includedArea + "/" + header;
            const auto target = LAYERS.find(includedArea);
            ASSERT_NE(target, LAYERS.end()) << edge << ": unknown area";
            if (target->second < layer->second)
                continue;
            if (ALLOWED.count(edge))
                present.insert(edge);
            else
                ADD_FAILURE() << edge << ": points up the layers (or across to a sibling area)";
        }
    }
    EXPECT_GT(checked, 100u);
    for (const std::string& edge : ALLOWED)
        EXPECT_TRUE(present.count(edge)) << edge
                                         << ": listed as allowed but no longer included: remove it here and "
                                            "in ARCHITECTURE.md";
}

TEST(Layering, WindowSystemHeadersStayOutOfTheUserInterface)
{
    const fs::path root = fs::path(MORVEK_SOURCE_DIR) / "Source" / "Morvek";
    unsigned checked = 0;
    for (const std::string& area : WITHOUT_WINDOW_SYSTEM)
    {
        ASSERT_TRUE(fs::is_directory(root / area)) << area;
        for (const auto& entry : fs::directory_iterator(root / area))
        {
            if (!entry.is_regular_file())
                continue;
            ++checked;
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line))
            {
                if (IsWindowSystemInclude(line))
                    ADD_FAILURE() << area << "/" << entry.path().filename().string() << " includes " << line
                                  << ": use the key, button and qualifier names of Input/InputConstants.h and the "
                                     "window-system calls of Input and Graphics";
            }
        }
    }
    EXPECT_GT(checked, 10u);
}
