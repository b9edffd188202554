// The appliance's Samba, winbind, NetBIOS and Kerberos tools for the domain
// code's tests: recording fakes at their paths that also keep the password
// channel ("PASSWD_FD") and their standard input, and a guard that fails the
// running test when a secret it names stands in any argument or
// environment variable of any recorded start, where every process of the
// machine could read it.
//
// Header only; make a DomainTools inside an entered appliance, after the
// appliance (it checks the starts when it goes, before the appliance does).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vexasim.h"

namespace vexasim {

inline constexpr const char *kNetTool = "/usr/vexa/bin/net";
inline constexpr const char *kWbinfoTool = "/usr/vexa/bin/wbinfo";
inline constexpr const char *kNmblookupTool = "/usr/vexa/bin/nmblookup";
inline constexpr const char *kKinitTool = "/usr/vexa/sbin/kinit";

class DomainTools {
public:
    DomainTools(Appliance &app, std::vector<std::string> secrets) : app_(app), secrets_(std::move(secrets))
    {
        for (const char *tool : {kNetTool, kWbinfoTool, kNmblookupTool, kKinitTool}) {
            Install(tool, FakeSpec{});
        }
    }
    ~DomainTools() { CheckSecrets(); }
    DomainTools(const DomainTools &) = delete;
    DomainTools &operator=(const DomainTools &) = delete;

    // Replaces one tool's answers; its password channel and input are
    // always recorded.
    void Install(const std::string &path, FakeSpec spec)
    {
        spec.recordEnv.push_back("PASSWD_FD");
        spec.recordStdin = true;
        app_.InstallFake(path, spec);
    }

    // Adds a secret for the guard.
    void AddSecret(const std::string &secret) { secrets_.push_back(secret); }

    // Fails the running test for every start that carries a secret in its
    // arguments or environment.
    void CheckSecrets() const
    {
        for (const FakeCall &call : app_.Calls()) {
            for (const std::string &secret : secrets_) {
                for (const std::string &arg : call.args) {
                    if (arg.find(secret) != std::string::npos) {
                        ADD_FAILURE() << call.path << " got the secret on its command line: " << arg;
                    }
                }
                for (const auto &[name, value] : call.env) {
                    if (value.find(secret) != std::string::npos) {
                        ADD_FAILURE() << call.path << " got the secret in " << name;
                    }
                }
            }
        }
    }

private:
    Appliance &app_;
    std::vector<std::string> secrets_;
};

// A fake that answers by rules alone (status 0 and no output otherwise),
// and one that answers in turn.
inline FakeSpec Rules(std::vector<FakeRule> rules)
{
    FakeSpec spec;
    spec.rules = std::move(rules);
    return spec;
}
inline FakeSpec Replies(std::vector<FakeResponse> responses)
{
    FakeSpec spec;
    spec.responses = std::move(responses);
    return spec;
}

// One answer for a rule of a fake.
inline FakeRule Answer(std::vector<std::string> words, int status, std::string out = "")
{
    return FakeRule{std::move(words), FakeResponse{status, std::move(out), ""}};
}

} // namespace vexasim
