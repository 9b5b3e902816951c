// @ts-check
import sodium from 'libsodium-wrappers-sumo';

// An organization key wrapped the way the server hands it to the owner
// window, and thumbnails sealed to it, made with the same library in Node.

/**
 * @typedef {{
 *   public_key: string, wrapped_private_key: string, wrap_nonce: string, kdf_salt: string,
 *   kdf_opslimit: number, kdf_memlimit: number, key_fingerprint: string,
 * }} KeyBundle
 * @typedef {{ bundle: KeyBundle, publicKey: Uint8Array, privateKey: Uint8Array }} OrganizationKey
 */

/**
 * @param {string} passphrase
 * @param {{ opslimit?: number, memlimit?: number }} [limits] the interactive limits unless given
 * @returns {Promise<OrganizationKey>}
 */
export async function makeOrganizationKey(passphrase, limits = {}) {
  await sodium.ready;
  const { publicKey, privateKey } = sodium.crypto_box_keypair();
  const salt = sodium.randombytes_buf(sodium.crypto_pwhash_SALTBYTES);
  const opslimit = limits.opslimit ?? sodium.crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const memlimit = limits.memlimit ?? sodium.crypto_pwhash_MEMLIMIT_INTERACTIVE;
  const wrapKey = sodium.crypto_pwhash(
    sodium.crypto_secretbox_KEYBYTES,
    passphrase,
    salt,
    opslimit,
    memlimit,
    sodium.crypto_pwhash_ALG_ARGON2ID13,
  );
  const nonce = sodium.randombytes_buf(sodium.crypto_secretbox_NONCEBYTES);
  const base64 = (/** @type {Uint8Array} */ bytes) => sodium.to_base64(bytes, sodium.base64_variants.ORIGINAL);
  return {
    publicKey,
    privateKey,
    bundle: {
      public_key: base64(publicKey),
      wrapped_private_key: base64(sodium.crypto_secretbox_easy(privateKey, nonce, wrapKey)),
      wrap_nonce: base64(nonce),
      kdf_salt: base64(salt),
      kdf_opslimit: opslimit,
      kdf_memlimit: memlimit,
      key_fingerprint: sodium.to_hex(sodium.crypto_generichash(16, publicKey, null)),
    },
  };
}

/**
 * @param {Uint8Array} bytes
 * @param {Uint8Array} publicKey
 */
export async function seal(bytes, publicKey) {
  await sodium.ready;
  return sodium.crypto_box_seal(bytes, publicKey);
}

/** @param {KeyBundle} bundle another organization's public key under the same wrapped private key */
export async function withForeignPublicKey(bundle) {
  await sodium.ready;
  const other = sodium.crypto_box_keypair().publicKey;
  return {
    ...bundle,
    public_key: sodium.to_base64(other, sodium.base64_variants.ORIGINAL),
    key_fingerprint: sodium.to_hex(sodium.crypto_generichash(16, other, null)),
  };
}
