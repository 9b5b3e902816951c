import type { KeyBundle } from '../../api/deskRecords.ts';
import { OutOfMemoryError, readySodium, sameBytes, toHex, wipe, type PwhashBounds, type Sodium } from './sodium.ts';

// Unwrapping the organization's private key from the owner's screenshot
// passphrase, and opening sealed screenshots with it. Nothing here is kept
// beyond the call except the unlocked key the caller receives.

export interface UnlockedKey {
  readonly publicKey: Uint8Array;
  readonly privateKey: Uint8Array;
}

export class WrongPassphraseError extends Error {
  override readonly name = 'WrongPassphraseError';
  constructor() {
    super('That passphrase is not correct.');
  }
}

export class KeyMismatchError extends Error {
  override readonly name = 'KeyMismatchError';
  constructor() {
    super(
      'The organization key on the server does not match your private key, so it may have been altered. Screenshots stay locked. Do not enroll new devices until it is resolved.',
    );
  }
}

export const KEY_SETTINGS_MEMORY_TEXT =
  'Unlocking with these key settings needs more memory than this window can get, so the screenshots stay locked. Check the key in the web panel.';
export const KEY_SETTINGS_UNUSABLE_TEXT =
  'The key settings from the server cannot be used to unlock, so the screenshots stay locked. Check the key in the web panel.';

/**
 * The bundle's Argon2id limits cannot be computed here: `memory` when they ask
 * for more memory than the page can get, `unusable` when no derivation can
 * run with them at all.
 */
export class KeySettingsError extends Error {
  override readonly name = 'KeySettingsError';
  constructor(readonly reason: 'memory' | 'unusable') {
    super(reason === 'memory' ? KEY_SETTINGS_MEMORY_TEXT : KEY_SETTINGS_UNUSABLE_TEXT);
  }
}

const FINGERPRINT_BYTES = 16;

/**
 * The bundle's limits, exactly as they are: the key was wrapped with them,
 * so any other limits derive another key. Light limits protect nothing worth
 * refusing over (the passphrase never leaves the page, and an altered bundle
 * fails the key check), so only limits this build cannot compute are refused,
 * before any work, rather than reaching libsodium cut to 32 bits.
 */
export function pwhashLimits(sodium: PwhashBounds, opslimit: number, memlimit: number): { ops: number; mem: number } {
  if (
    !Number.isSafeInteger(opslimit) ||
    !Number.isSafeInteger(memlimit) ||
    opslimit < sodium.crypto_pwhash_OPSLIMIT_MIN ||
    opslimit > sodium.crypto_pwhash_OPSLIMIT_MAX ||
    memlimit < sodium.crypto_pwhash_MEMLIMIT_MIN
  ) {
    throw new KeySettingsError('unusable');
  }
  if (memlimit > sodium.crypto_pwhash_MEMLIMIT_MAX) {
    throw new KeySettingsError('memory');
  }
  return { ops: opslimit, mem: memlimit };
}

/** Lower-case hex of the 16-byte BLAKE2b digest of a public key. */
export function keyFingerprint(sodium: Sodium, publicKey: Uint8Array): string {
  return toHex(sodium.crypto_generichash(FINGERPRINT_BYTES, publicKey));
}

export async function unlockKey(passphrase: string, bundle: KeyBundle): Promise<UnlockedKey> {
  const sodium = await readySodium();
  const base64 = (text: string): Uint8Array => sodium.from_base64(text);
  const publicKey = base64(bundle.public_key);
  const limits = pwhashLimits(sodium, bundle.kdf_opslimit, bundle.kdf_memlimit);
  const password = new TextEncoder().encode(passphrase);
  let privateKey: Uint8Array;
  try {
    const salt = base64(bundle.kdf_salt);
    let derived: Uint8Array;
    try {
      derived = sodium.crypto_pwhash_argon2id(sodium.crypto_secretbox_KEYBYTES, password, salt, limits.ops, limits.mem);
    } catch (thrown) {
      throw thrown instanceof OutOfMemoryError ? new KeySettingsError('memory') : thrown;
    }
    try {
      privateKey = sodium.crypto_secretbox_open_easy(
        base64(bundle.wrapped_private_key),
        base64(bundle.wrap_nonce),
        derived,
      );
    } catch {
      throw new WrongPassphraseError();
    } finally {
      wipe(derived);
    }
  } finally {
    wipe(password);
  }
  let computed: Uint8Array;
  try {
    computed = sodium.crypto_scalarmult_base(privateKey);
  } catch {
    wipe(privateKey);
    throw new KeyMismatchError();
  }
  if (!sameBytes(computed, publicKey) || bundle.key_fingerprint !== keyFingerprint(sodium, computed)) {
    wipe(privateKey);
    throw new KeyMismatchError();
  }
  return { publicKey, privateKey };
}

/** The plain bytes of a sealed box; the caller zeroes them once drawn. */
export async function openSealed(sealed: Uint8Array, key: UnlockedKey): Promise<Uint8Array> {
  const sodium = await readySodium();
  return sodium.crypto_box_seal_open(sealed, key.publicKey, key.privateKey);
}
