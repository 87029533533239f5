// A Script subsystem with the whole script API registered, and a harness that runs test scripts on its
// engine with the Report functions.
#pragma once

#include <Common/ScriptHarness.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

struct ScriptAPIFixture
{
    ScriptAPIFixture() :
        context_(new Morvek::Context()),
        script_(new Morvek::Script(context_)),
        harness_(script_->GetScriptEngine())
    {
    }

    /// Run the statements as the body of "void main()".
    ScriptRun Run(const std::string& body) { return harness_.Run("void main()\n{\n" + body + "\n}\n"); }

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Script> script_;
    ScriptHarness harness_;
};

/// One script body with the reports and the script exception it must give ("" for none).
struct ScriptCase
{
    const char* body_;
    std::vector<std::string> reports_;
    const char* exception_ = "";
};

inline void RunCases(ScriptAPIFixture& fixture, const std::vector<ScriptCase>& cases)
{
    for (const ScriptCase& c : cases)
    {
        const ScriptRun run = fixture.Run(c.body_);
        EXPECT_TRUE(run.compiled_) << c.body_ << "\n" << fixture.script_->GetLastMessage().CString();
        EXPECT_EQ(run.reports_, c.reports_) << c.body_;
        EXPECT_EQ(run.exception_, c.exception_) << c.body_;
    }
}

}
}
