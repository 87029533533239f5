// A real script engine with the script types registered and a Report function that scripts use to hand
// values back to the test.
#pragma once

#include <Morvek/Foundation/String.h>

#include <angelscript.h>

namespace Morvek
{
class Script;
}

#include <string>
#include <vector>

namespace MorvekTest
{

struct ScriptRun
{
    bool compiled_ = false;
    int state_ = -1;
    std::string exception_;
    std::vector<std::string> reports_;
    /// Compiler and engine messages of the run, where the harness receives them.
    std::vector<std::string> messages_;

    bool Finished() const { return compiled_ && state_ == asEXECUTION_FINISHED; }
};

class ScriptHarness
{
public:
    /// A fresh engine with Array, String and Dictionary registered; or, given an engine, that engine
    /// (not owned).
    ScriptHarness();
    explicit ScriptHarness(asIScriptEngine* engine);
    ~ScriptHarness();

    /// Register Report overloads; returns false when the engine refused one.
    static bool RegisterReport(asIScriptEngine* engine);

    /// Build the code as a module and run its "void main()".
    ScriptRun Run(const std::string& code);
    /// Run the statements as the body of "void main()": the reports joined with "|", followed by "!" and the
    /// exception when one was raised, or "not compiled: " and the messages.
    std::string RunBodyText(const std::string& body);
    /// Only build; true when the code compiled.
    bool Compiles(const std::string& code);

    /// Route the engine's messages to this harness (a fresh engine's already are). The harness must then
    /// outlive the engine, or the engine get another callback first.
    void CaptureMessages();
    /// Run main on the script subsystem's execution context, one nesting level deeper, as the engine runs
    /// script functions; by default each run has a context of its own.
    void SetScript(Morvek::Script* script) { script_ = script; }

    asIScriptEngine* GetEngine() const { return engine_; }
    bool RegistrationOk() const { return registrationOk_; }
    /// Compiler and engine messages since the last Run or Compiles.
    const std::vector<std::string>& GetMessages() const { return messages_; }

    /// Reports of the current run, filled by the registered Report functions.
    static std::vector<std::string>* currentReports_;

private:
    void MessageCallback(const asSMessageInfo* msg);

    asIScriptEngine* engine_;
    bool owned_;
    bool registrationOk_ = true;
    std::vector<std::string> messages_;
    unsigned moduleCounter_ = 0;
    Morvek::Script* script_ = nullptr;
};

/// "a|b|c" as a vector, for comparing reports.
std::vector<std::string> Split(const std::string& text);
/// Lines joined with newlines, for failure messages.
std::string Join(const std::vector<std::string>& lines);

}
