// A real script engine with the script types registered and a Report function that scripts use to hand
// values back to the test.
#pragma once

#include <Morvek/Foundation/String.h>

#include <angelscript.h>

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
    /// Only build; true when the code compiled.
    bool Compiles(const std::string& code);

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
};

}
