import sodium from 'libsodium-wrappers-sumo';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { makeOrganizationKey, seal, withForeignPublicKey } from '../browser-tests/keyBundle.mjs';
import { IDLE_LOCK_MS, KeyStore } from '../src/views/owner/keyStore.ts';
import {
  KEY_SETTINGS_MEMORY_TEXT,
  KEY_SETTINGS_UNUSABLE_TEXT,
  KeyMismatchError,
  KeySettingsError,
  openSealed,
  pwhashLimits,
  unlockKey,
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
    await expect(
      unlockKey(PASSPHRASE, { ...bundle, key_fingerprint: bundle.key_fingerprint.toUpperCase() }),
    ).rejects.toBeInstanceOf(KeyMismatchError);
  });

  // The key opens only with the limits it was wrapped with, however light or
  // heavy; libsodium's own names for the ends are interactive and sensitive.
  it.each([
    [
      'the lightest limits libsodium takes',
      () => ({ opslimit: sodium.crypto_pwhash_OPSLIMIT_MIN, memlimit: sodium.crypto_pwhash_MEMLIMIT_MIN }),
    ],
    ['fewer passes than interactive', () => ({ opslimit: sodium.crypto_pwhash_OPSLIMIT_INTERACTIVE - 1 })],
    ['more passes than sensitive', () => ({ opslimit: sodium.crypto_pwhash_OPSLIMIT_SENSITIVE + 1 })],
    [
      'more memory than sensitive',
      () => ({ opslimit: 1, memlimit: sodium.crypto_pwhash_MEMLIMIT_SENSITIVE + 8 * 1024 * 1024 }),
    ],
  ])(
    'opens a key wrapped with %s',
    async (_, limits) => {
      const organization = await makeOrganizationKey(PASSPHRASE, limits());
      const key = await unlockKey(PASSPHRASE, organization.bundle);
      expect(key.privateKey).toEqual(organization.privateKey);
      await expect(unlockKey('wrong', organization.bundle)).rejects.toBeInstanceOf(WrongPassphraseError);
    },
    120_000,
  );

  it('says when the memory a bundle asks for is more than the page can get, never that the passphrase is wrong', async () => {
    const { bundle } = await makeOrganizationKey(PASSPHRASE);
    const page = await readySodium();
    // The most this build can address cannot be had on top of what it already holds.
    for (const memlimit of [
      page.crypto_pwhash_MEMLIMIT_MAX,
      page.crypto_pwhash_MEMLIMIT_MAX + 1,
      2 ** 32 + bundle.kdf_memlimit,
      2 ** 40,
    ]) {
      const refused = unlockKey(PASSPHRASE, { ...bundle, kdf_memlimit: memlimit });
      await expect(refused, String(memlimit)).rejects.toBeInstanceOf(KeySettingsError);
      await expect(refused, String(memlimit)).rejects.toThrow(KEY_SETTINGS_MEMORY_TEXT);
    }
  });
});

describe("the page's libsodium calls", () => {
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
  it("keeps the bundle's limits as they are and refuses only what cannot be computed", async () => {
    const page = await readySodium();
    const { crypto_pwhash_OPSLIMIT_MIN: opsMin, crypto_pwhash_OPSLIMIT_MAX: opsMax } = page;
    const { crypto_pwhash_MEMLIMIT_MIN: memMin, crypto_pwhash_MEMLIMIT_MAX: memMax } = page;
    for (const [ops, mem] of [
      [opsMin, memMin],
      [opsMax, memMax],
      [sodium.crypto_pwhash_OPSLIMIT_SENSITIVE + 1, sodium.crypto_pwhash_MEMLIMIT_SENSITIVE * 2],
    ]) {
      expect(pwhashLimits(page, ops!, mem!)).toEqual({ ops, mem });
    }
    for (const [ops, mem, text] of [
      [opsMin - 1, memMin, KEY_SETTINGS_UNUSABLE_TEXT],
      [opsMax + 1, memMin, KEY_SETTINGS_UNUSABLE_TEXT],
      [opsMin, memMin - 1, KEY_SETTINGS_UNUSABLE_TEXT],
      [2.5, memMin, KEY_SETTINGS_UNUSABLE_TEXT],
      [Number.NaN, memMin, KEY_SETTINGS_UNUSABLE_TEXT],
      [opsMin, Number.POSITIVE_INFINITY, KEY_SETTINGS_UNUSABLE_TEXT],
      [opsMin, memMax + 1, KEY_SETTINGS_MEMORY_TEXT],
    ] as const) {
      expect(() => pwhashLimits(page, ops, mem), `${ops} ${mem}`).toThrow(text);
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
