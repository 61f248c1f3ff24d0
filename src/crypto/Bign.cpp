#include "crypto/Bign.h"

#include <stdexcept>

namespace kordon::crypto {

bool bignIsValidPrivateKey(const BignPrivateKey&) {
    throw std::logic_error("not implemented yet");
}
bool bignIsValidPublicKey(const BignPublicKey&) {
    throw std::logic_error("not implemented yet");
}
BignPublicKey bignPublicKey(const BignPrivateKey&) {
    throw std::logic_error("not implemented yet");
}
BignPrivateKey bignGenerateKey() {
    throw std::logic_error("not implemented yet");
}
BignSignature bignSign(const BignPrivateKey&, const BeltHashValue&, ByteView) {
    throw std::logic_error("not implemented yet");
}
bool bignVerify(const BignPublicKey&, const BeltHashValue&, const BignSignature&) {
    throw std::logic_error("not implemented yet");
}

}  // namespace kordon::crypto
