#pragma once

#include <string>

namespace kelo {

// The signed-in user's session record, replaced as a whole at every sign-in and read by copy.
// Texts are UTF-8; each is empty until set.
struct UserModel
{
    std::string userId;
    std::string ticket;
    std::string userNick;
    std::string picUrl;
    std::string sign;
    int skuCode = 0;
    bool autoLogin = false;

    std::string tongjiDomainPath;      // tracking domain
    std::string nodeMessageDomainPath;
    std::string webDomainPath;
    std::string bangDomainPath;
    std::string tupianDomainPath;      // image domain
    std::string tikuDomainPath;
    std::string tkDomainPath;
    std::string loginDomainPath;
    std::string ssoDomain;             // sign-on domain of the page opener
    std::string ucDomainPath;
    std::string aiRoutingDomain;
    std::string GrVideoDomainPath;     // replay domain (a deployment setting, set with the configuration)
};

} // namespace kelo
