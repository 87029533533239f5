// A real Script subsystem with the whole script API, a Time subsystem and Report functions through which
// scripts hand values back to the core API tests.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Script/Script.h>

#include <angelscript.h>

#include <string>
#include <vector>

namespace CoreAPITest
{

struct Run
{
    bool compiled_ = false;
    int state_ = -1;
    std::string exception_;
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;
};

class Fixture
{
public:
    Fixture();
    ~Fixture();

    /// Build the code as a module and run its "void main()".
    Run Execute(const std::string& code);
    /// The reports of a run that must compile and end without exception.
    std::vector<std::string> Reports(const std::string& code);

    asIScriptEngine* GetEngine() const { return script_->GetScriptEngine(); }

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Script> script_;
    /// Engine messages (compile errors) since construction or the last run.
    std::vector<std::string> messages_;

private:
    void MessageCallback(const asSMessageInfo* msg);
    unsigned moduleCounter_ = 0;
};

}
