// vrkgrant: the granting side of host privileges. It makes a signing key pair, answers a privilege request
// (what GenerateClearPrivilegeFile or GenerateFaeClearPrivilegeFile wrote on the host) with a signed
// privilege file, and checks a privilege file. See docs/privileges.md.
// Exit codes: 0 done (verify: the file is valid), 1 a file could not be read or written or is not valid,
// 2 bad command line.

#include "grant/Grant.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vrk::grant::Json;

const char* const kUsage =
    "Usage: vrkgrant keygen SECRET-KEY-FILE\n"
    "       vrkgrant sign REQUEST --key SECRET-KEY-FILE --privilege 1-4 --expires YYYY-MM-DD"
    " [--output FILE]\n"
    "       vrkgrant verify FILE [--trusted TRUSTED-KEYS-FILE] [--host NAME]\n";

// A failure that ends the command: its message and exit code.
struct Failure {
    int exitCode;
    std::string message;
};

// One positional argument, then --name value options from the command's list.
struct Arguments {
    std::string operand;
    std::map<std::string, std::string> options;

    bool has(const char* name) const { return options.count(name) != 0; }
    const std::string& required(const char* name) const {
        auto found = options.find(name);
        if (found == options.end()) {
            throw Failure{2, std::string("--") + name + " is missing"};
        }
        return found->second;
    }
};

Arguments parseArguments(int argc, char** argv, const std::vector<std::string>& known) {
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            if (!arguments.operand.empty()) {
                throw Failure{2, "unexpected argument " + word};
            }
            arguments.operand = word;
            continue;
        }
        std::string name = word.substr(2);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw Failure{2, "unknown option " + word};
        }
        if (i + 1 == argc) {
            throw Failure{2, word + " needs a value"};
        }
        arguments.options[name] = argv[++i];
    }
    if (arguments.operand.empty()) {
        throw Failure{2, "a file name is missing"};
    }
    return arguments;
}

std::string readOrFail(const std::string& path, const char* what) {
    std::string text;
    if (!vrk::platform::readFile(path, text)) {
        throw Failure{1, std::string("cannot read the ") + what + " " + path};
    }
    return text;
}

Json readJson(const std::string& path, const char* what) {
    Json value = Json::parse(readOrFail(path, what), nullptr, false);
    if (value.is_discarded()) {
        throw Failure{1, std::string("the ") + what + " " + path + " is not JSON"};
    }
    return value;
}

// The secret key, from a file no one but its owner may read (as ssh asks of its keys).
vrk::ed25519::SecretKey readSecretKey(const std::string& path) {
    std::string text, problem;
    if (!vrk::platform::readPrivateFile(path, text, problem)) {
        throw Failure{1, "the secret key file " + path + " " + problem};
    }
    Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded()) {
        throw Failure{1, "the secret key file " + path + " is not JSON"};
    }
    vrk::ed25519::SecretKey key;
    if (!file.is_object() || !file.contains("secretKey") || !file["secretKey"].is_string() ||
        !vrk::grant::fromHex(file["secretKey"].get<std::string>(), key.data(), key.size())) {
        throw Failure{1, "the secret key file " + path + " holds no secretKey of 64 hex digits"};
    }
    return key;
}

uint32_t privilegeLevel(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '4') {
        throw Failure{2, "--privilege must be 1, 2, 3 or 4, not " + text};
    }
    return uint32_t(text[0] - '0');
}

void writeOutput(const Arguments& arguments, const std::string& text) {
    if (!arguments.has("output")) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            throw Failure{1, "cannot write standard output"};
        }
        return;
    }
    // A device or FIFO (/dev/stdout, /dev/null) takes the text in place; any other name gets a new file.
    const std::string& path = arguments.options.at("output");
    vrk::platform::OutputFile file;
    if (!file.open(path) || !file.write(text) || !file.commit()) {
        throw Failure{1, "cannot write " + path + ": " + file.reason()};
    }
}

// keygen: the secret key file (its owner alone may read it) and, beside it, FILE.pub (every user may read it)
// with the line to add to a host's trusted keys; that line is printed too. Neither may exist yet: when
// FILE.pub cannot be made, the secret key just made is removed again (a secret key without its public line is
// of no use).
void keygen(int argc, char** argv) {
    Arguments arguments = parseArguments(argc, argv, {});
    vrk::ed25519::SecretKey secretKey;
    vrk::ed25519::PublicKey publicKey;
    if (!vrk::ed25519::generate(secretKey, publicKey)) {
        throw Failure{1, "no key pair could be made"};
    }
    std::string publicHex = vrk::grant::toHex(publicKey.data(), publicKey.size());
    Json secret = {{"publicKey", publicHex},
                   {"secretKey", vrk::grant::toHex(secretKey.data(), secretKey.size())}};
    const std::string& path = arguments.operand;
    const std::string publicPath = path + ".pub";
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(publicPath, error))) {
        throw Failure{1, "cannot create " + publicPath + " (it must not exist yet)"};
    }
    if (!vrk::platform::createPrivateFile(path, secret.dump(2) + "\n")) {
        throw Failure{1, "cannot create " + path + " (it must not exist yet)"};
    }
    std::string line = publicHex + " " + path + "\n";
    if (!vrk::platform::createPublicFile(publicPath, line)) {
        std::filesystem::remove(path, error);
        throw Failure{1, "cannot create " + publicPath + " (it must not exist yet)"};
    }
    std::fputs(line.c_str(), stdout);
}

void sign(int argc, char** argv) {
    Arguments arguments = parseArguments(argc, argv, {"key", "privilege", "expires", "output"});
    uint32_t privilege = privilegeLevel(arguments.required("privilege"));
    const std::string& expires = arguments.required("expires");
    std::chrono::sys_days day;
    if (!vrk::grant::parseDate(expires, day)) {
        throw Failure{2, "--expires must be a date written YYYY-MM-DD, not " + expires};
    }
    if (day < vrk::grant::todayUtc()) {
        throw Failure{2, "--expires " + expires + " has passed"};
    }
    vrk::ed25519::SecretKey secretKey = readSecretKey(arguments.required("key"));
    Json request = readJson(arguments.operand, "request");
    Json grant;
    try {
        grant = vrk::grant::grantFor(request, privilege, expires);
    } catch (const std::invalid_argument& error) {
        throw Failure{1, "the request " + arguments.operand + " " + error.what()};
    }
    if (!vrk::grant::signGrant(grant, secretKey)) {
        throw Failure{1, "the grant could not be signed"};
    }
    writeOutput(arguments, grant.dump(2) + "\n");
}

void verify(int argc, char** argv) {
    Arguments arguments = parseArguments(argc, argv, {"trusted", "host"});
    std::vector<vrk::ed25519::PublicKey> trusted;
    if (arguments.has("trusted")) {
        const std::string& path = arguments.options.at("trusted");
        std::vector<size_t> rejected;
        trusted = vrk::grant::parseTrustedKeys(readOrFail(path, "trusted keys"), rejected);
        if (!rejected.empty()) {
            throw Failure{1, "the trusted keys " + path + " have a line that is not a key (line " +
                                 std::to_string(rejected.front()) + ")"};
        }
    }
    const std::string* host = arguments.has("host") ? &arguments.options.at("host") : nullptr;
    vrk::grant::Check check =
        vrk::grant::checkGrant(readOrFail(arguments.operand, "privilege file"),
                               arguments.has("trusted") ? &trusted : nullptr, host, vrk::grant::todayUtc());
    if (!check.granted) {
        throw Failure{1, arguments.operand + " " + check.reason};
    }
    const vrk::grant::Granted& grant = check.grant;
    std::printf("valid: host %s, host privilege %u, expires %s, signed by %s\n", grant.hostName.c_str(),
                grant.hostPrivilege, grant.expires.c_str(),
                vrk::grant::toHex(grant.signer.data(), grant.signer.size()).c_str());
    for (const vrk::grant::DrivePrivilege& drive : grant.drives) {
        std::printf("drive %s, serial number %s, drive privilege %u\n", drive.deviceReference.c_str(),
                    drive.serialNumber.c_str(), drive.privilege);
    }
}

struct Command {
    const char* name;
    void (*run)(int argc, char** argv);
};

const Command kCommands[] = {{"keygen", keygen}, {"sign", sign}, {"verify", verify}};

} // namespace

int main(int argc, char** argv) {
    for (const Command& command : kCommands) {
        if (argc >= 2 && std::strcmp(argv[1], command.name) == 0) {
            try {
                command.run(argc, argv);
                return 0;
            } catch (const Failure& failure) {
                std::fprintf(stderr, "vrkgrant: %s\n", failure.message.c_str());
                if (failure.exitCode == 2) {
                    std::fputs(kUsage, stderr);
                }
                return failure.exitCode;
            }
        }
    }
    std::fputs(kUsage, stderr);
    return 2;
}
