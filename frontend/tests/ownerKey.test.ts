import sodium from 'libsodium-wrappers-sumo';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { makeOrganizationKey, seal, withForeignPublicKey } from '../e2e/keyBundle.mjs';
import { IDLE_LOCK_MS, KeyStore } from '../src/views/owner/keyStore.ts';
import {
  KeyMismatchError,
  openSealed,
  pwhashLimits,
  unlockKey,
  WeakKeySettingsError,
  WrongPassphraseError,
} from '../src/views/owner/unlock.ts';
import { readySodium } from '../src/views/owner/sodium.ts';

const PASSPHRASE = 'correct horse battery staple';

beforeAll(async () => {
  await sodium.ready;
});

describe('unlockKey', () => {
  it('opens the wrapped key with the passphrase and then opens a sealed thumbnail', async () => {
    const organization = await makeOrganizationKey(PASSPHRASE);
    const key = await unlockKey(PASSPHRASE, organization.bundle);
    expect(key.privateKey).toEqual(organization.privateKey);
    expect(key.publicKey).toEqual(organization.publicKey);
    const sealed = await seal(new Uint8Array([0xff, 0xd8, 1, 2, 3]), organization.publicKey);
    expect(await openSealed(sealed, key)).toEqual(new Uint8Array([0xff, 0xd8, 1, 2, 3]));
  });

  it('refuses a wrong passphrase, a foreign public key and a wrong fingerprint', async () => {
    const { bundle } = await makeOrganizationKey(PASSPHRASE);
    await expect(unlockKey('wrong', bundle)).rejects.toBeInstanceOf(WrongPassphraseError);
    await expect(unlockKey(PASSPHRASE, await withForeignPublicKey(bundle))).rejects.toBeInstanceOf(KeyMismatchError);
    await expect(unlockKey(PASSPHRASE, { ...bundle, key_fingerprint: bundle.key_fingerprint.toUpperCase() })).rejects.toBeInstanceOf(
      KeyMismatchError,
    );
  });

  it('refuses limits below the interactive ones before deriving anything', async () => {
    const { bundle } = await makeOrganizationKey(PASSPHRASE);
    await expect(unlockKey(PASSPHRASE, { ...bundle, kdf_opslimit: 1 })).rejects.toBeInstanceOf(WeakKeySettingsError);
    await expect(unlockKey(PASSPHRASE, { ...bundle, kdf_memlimit: 8192 })).rejects.toBeInstanceOf(WeakKeySettingsError);
  });
});

describe('the page\'s libsodium calls', () => {
  it('read standard padded Base64 only, as the server sends it', async () => {
    const page = await readySodium();
    for (const bytes of [new Uint8Array(), new Uint8Array([0xfb]), new Uint8Array([0xff, 0xfe, 0x3e, 0x00, 1])]) {
      expect(page.from_base64(sodium.to_base64(bytes, sodium.base64_variants.ORIGINAL))).toEqual(bytes);
    }
    for (const text of ['+w', '-_8', 'AAAA=', 'AA AA', 'AAAA\n', 'Zm9v!', 'AAA\u00e9']) {
      expect(() => page.from_base64(text), text).toThrow();
    }
  });

  it('refuse a sealed box that was altered or cut short', async () => {
    const page = await readySodium();
    const { publicKey, privateKey } = sodium.crypto_box_keypair();
    const sealed = await seal(new Uint8Array([1, 2, 3]), publicKey);
    const altered = sealed.slice();
    altered[altered.length - 1]! ^= 1;
    expect(() => page.crypto_box_seal_open(altered, publicKey, privateKey)).toThrow();
    expect(() => page.crypto_box_seal_open(sealed.subarray(0, 47), publicKey, privateKey)).toThrow();
    expect(page.crypto_box_seal_open(sealed, publicKey, privateKey)).toEqual(new Uint8Array([1, 2, 3]));
  });
});

describe('pwhashLimits', () => {
  it('cuts limits to the sensitive ones and refuses what is below the interactive ones or not whole', () => {
    const { crypto_pwhash_OPSLIMIT_SENSITIVE: opsMax, crypto_pwhash_MEMLIMIT_SENSITIVE: memMax } = sodium;
    const { crypto_pwhash_OPSLIMIT_INTERACTIVE: opsMin, crypto_pwhash_MEMLIMIT_INTERACTIVE: memMin } = sodium;
    expect(pwhashLimits(sodium, opsMin, memMin)).toEqual({ ops: opsMin, mem: memMin });
    expect(pwhashLimits(sodium, 1e9, 2 ** 40)).toEqual({ ops: opsMax, mem: memMax });
    for (const [ops, mem] of [
      [opsMin - 1, memMin],
      [opsMin, memMin - 1],
      [2.5, memMin],
      [opsMin, Number.POSITIVE_INFINITY],
      [Number.NaN, memMin],
    ]) {
      expect(() => pwhashLimits(sodium, ops!, mem!)).toThrow(WeakKeySettingsError);
    }
  });
});

describe('KeyStore', () => {
  afterEach(() => {
    vi.useRealTimers();
  });
  const key = () => ({ publicKey: new Uint8Array(32).fill(1), privateKey: new Uint8Array(32).fill(7) });

  it('locks after 15 minutes without input, and input restarts the wait', () => {
    vi.useFakeTimers();
    const store = new KeyStore();
    const unlocked = key();
    store.install(unlocked, store.generation);
    vi.advanceTimersByTime(IDLE_LOCK_MS - 1000);
    store.touch();
    vi.advanceTimersByTime(IDLE_LOCK_MS - 1000);
    expect(store.key).toBe(unlocked);
    vi.advanceTimersByTime(1000);
    expect(store.key).toBeNull();
    expect(unlocked.privateKey.every((byte) => byte === 0)).toBe(true);
  });

  it('drops and wipes a key whose unlock began before a lock, and tells listeners of every change', () => {
    const store = new KeyStore();
    const told = vi.fn();
    store.subscribe(told);
    const generation = store.generation;
    store.lock();
    const late = key();
    store.install(late, generation);
    expect(store.key).toBeNull();
    expect(late.privateKey.every((byte) => byte === 0)).toBe(true);
    const first = key();
    store.install(first, store.generation);
    const second = key();
    store.install(second, store.generation);
    expect(store.key).toBe(second);
    expect(first.privateKey.every((byte) => byte === 0)).toBe(true);
    expect(told.mock.calls.length).toBe(3);
  });
});
