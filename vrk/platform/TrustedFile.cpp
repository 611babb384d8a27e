// The library's trusted files through the trust layer, with the library's 8-bit paths.

#include "platform/Platform.h"
#include "trust/TrustedFiles.h"

namespace vrk::platform {

namespace {

constexpr const char* kLinkNotFollowed = "is a symbolic link, which is not followed";

TrustedOutcome outcomeOf(trust::Outcome outcome) {
    switch (outcome) {
    case trust::Outcome::Trusted:
        return TrustedOutcome::Read;
    case trust::Outcome::Missing:
        return TrustedOutcome::Missing;
    case trust::Outcome::Refused:
        return TrustedOutcome::Refused;
    case trust::Outcome::Failed:
        break;
    }
    return TrustedOutcome::Failed;
}

TrustProblem narrowed(const trust::Problem& problem) {
    return {trust::toNarrow(problem.path), problem.what};
}

} // namespace

trust::Rule trustRule(Trustee trustee, FinalLink finalLink) {
    trust::Rule rule;
    rule.trustee = trustee == Trustee::Administrators ? trust::Trustee::Administrators
                                                      : trust::Trustee::UserOrAdministrators;
    rule.followLinkAtName = finalLink == FinalLink::FollowTrusted;
    // A trustee's file in a sticky folder stays the trustee's: no one else can rename or remove it.
    rule.sharedFolder = true;
    return rule;
}

TrustedOutcome readTrustedFile(const std::string& path, Trustee trustee, FinalLink finalLink,
                               std::string& data, TrustProblem& problem) {
    trust::Problem found;
    const trust::Outcome outcome =
        trust::readTrustedFile(trust::fromNarrow(path), trustRule(trustee, finalLink), data, found);
    problem = narrowed(found);
    // A link at the name that is not followed leaves the file unread, as one that cannot be read: the caller
    // falls back to its default (no one else could have planted it in a checked folder).
    if (outcome == trust::Outcome::Refused && finalLink == FinalLink::Never &&
        found.what == kLinkNotFollowed) {
        return TrustedOutcome::Failed;
    }
    return outcomeOf(outcome);
}

TrustedOutcome checkTrustedFolder(const std::string& path, Trustee trustee, TrustProblem& problem) {
    trust::Rule rule = trustRule(trustee, FinalLink::FollowTrusted);
    // Anyone else could plant a name in a folder the library keeps its files in.
    rule.sharedFolder = false;
    trust::Problem found;
    const trust::Outcome outcome = trust::checkTrustedFolder(trust::fromNarrow(path), rule, found);
    problem = narrowed(found);
    return outcomeOf(outcome);
}

} // namespace vrk::platform
