import loadLibsodium, { type LibsodiumModule } from 'libsodium-sumo';
import wasmUrl from 'virtual:sodium-wasm';

// libsodium's WebAssembly build, set up once per page when the owner window
// first needs it: every use waits on this one readiness. Only the sumo build
// carries crypto_pwhash. Its generic JavaScript wrappers bind several hundred
// functions and cannot be trimmed by the bundler, so they would weigh more
// than the rest of the page; the handful of calls the owner window makes are
// bound here instead, straight onto the same library.

/** The Argon2id limits this build can compute at all (its sizes are 32-bit). */
export interface PwhashBounds {
  readonly crypto_pwhash_OPSLIMIT_MIN: number;
  readonly crypto_pwhash_OPSLIMIT_MAX: number;
  readonly crypto_pwhash_MEMLIMIT_MIN: number;
  readonly crypto_pwhash_MEMLIMIT_MAX: number;
}

export interface Sodium extends PwhashBounds {
  readonly crypto_secretbox_KEYBYTES: number;
  /**
   * Argon2id13 into a secretbox key. Limits outside `PwhashBounds` are refused
   * (larger numbers would reach the library cut to 32 bits); a derivation that
   * cannot get its memory throws `OutOfMemoryError`.
   */
  crypto_pwhash_argon2id(
    keyLength: number,
    password: Uint8Array,
    salt: Uint8Array,
    opslimit: number,
    memlimit: number,
  ): Uint8Array;
  /** Throws when the box does not open with this nonce and key. */
  crypto_secretbox_open_easy(ciphertext: Uint8Array, nonce: Uint8Array, key: Uint8Array): Uint8Array;
  /** Throws when the box was not sealed to this key pair. */
  crypto_box_seal_open(sealed: Uint8Array, publicKey: Uint8Array, privateKey: Uint8Array): Uint8Array;
  crypto_generichash(length: number, input: Uint8Array): Uint8Array;
  crypto_scalarmult_base(privateKey: Uint8Array): Uint8Array;
  /** Standard Base64 with padding, nothing else accepted. */
  from_base64(text: string): Uint8Array;
}

const BASE64_ORIGINAL = 1;

/** The library could not get the memory a call needs. */
export class OutOfMemoryError extends Error {
  override readonly name = 'OutOfMemoryError';
  constructor() {
    super('libsodium ran out of memory');
  }
}

/**
 * Blocks of the library's memory for one call. Keys, passphrases and plain
 * screenshots pass through them, so each is zeroed before it is freed.
 */
class Scratch {
  private readonly blocks: { address: number; length: number }[] = [];

  constructor(private readonly lib: LibsodiumModule) {}

  take(length: number): number {
    const address = this.lib._malloc(Math.max(length, 1));
    if (address === 0) {
      throw new OutOfMemoryError();
    }
    this.blocks.push({ address, length });
    return address;
  }

  put(bytes: Uint8Array): number {
    const address = this.take(bytes.length);
    this.lib.HEAPU8.set(bytes, address);
    return address;
  }

  // The memory can grow during a call, which replaces the view: always read
  // through the module's current one.
  read(address: number, length: number): Uint8Array {
    return this.lib.HEAPU8.slice(address, address + length);
  }

  word(address: number): number {
    const heap = this.lib.HEAPU8;
    return new DataView(heap.buffer, heap.byteOffset).getUint32(address, true);
  }

  release(): void {
    for (const block of this.blocks) {
      this.lib.HEAPU8.fill(0, block.address, block.address + block.length);
      this.lib._free(block.address);
    }
    this.blocks.length = 0;
  }
}

function bind(lib: LibsodiumModule): Sodium {
  if (lib._sodium_init() < 0) {
    throw new Error('libsodium could not be initialised');
  }
  const call = <T>(run: (scratch: Scratch) => T): T => {
    const scratch = new Scratch(lib);
    try {
      return run(scratch);
    } finally {
      scratch.release();
    }
  };
  const expectLength = (bytes: Uint8Array, length: number, what: string): void => {
    if (bytes.length !== length) {
      throw new Error(`invalid ${what} length`);
    }
  };
  /** Opens a box that is `overhead` bytes longer than its contents. */
  const open = (
    box: Uint8Array,
    overhead: number,
    opener: (scratch: Scratch, out: number, box: number) => number,
  ): Uint8Array =>
    call((scratch) => {
      if (box.length < overhead) {
        throw new Error('the box is too short');
      }
      const length = box.length - overhead;
      const out = scratch.take(length);
      if (opener(scratch, out, scratch.put(box)) !== 0) {
        throw new Error('the box does not open with this key');
      }
      return scratch.read(out, length);
    });
  const sealBytes = lib._crypto_box_sealbytes();
  const macBytes = lib._crypto_secretbox_macbytes();
  const scalarBytes = lib._crypto_scalarmult_bytes();
  const bounds: PwhashBounds = {
    crypto_pwhash_OPSLIMIT_MIN: lib._crypto_pwhash_argon2id_opslimit_min() >>> 0,
    crypto_pwhash_OPSLIMIT_MAX: lib._crypto_pwhash_argon2id_opslimit_max() >>> 0,
    crypto_pwhash_MEMLIMIT_MIN: lib._crypto_pwhash_argon2id_memlimit_min() >>> 0,
    crypto_pwhash_MEMLIMIT_MAX: lib._crypto_pwhash_argon2id_memlimit_max() >>> 0,
  };
  const within = (value: number, min: number, max: number): boolean =>
    Number.isSafeInteger(value) && value >= min && value <= max;

  return {
    ...bounds,
    crypto_secretbox_KEYBYTES: lib._crypto_secretbox_keybytes(),

    crypto_pwhash_argon2id: (keyLength, password, salt, opslimit, memlimit) =>
      call((scratch) => {
        expectLength(salt, lib._crypto_pwhash_saltbytes(), 'salt');
        if (
          !within(opslimit, bounds.crypto_pwhash_OPSLIMIT_MIN, bounds.crypto_pwhash_OPSLIMIT_MAX) ||
          !within(memlimit, bounds.crypto_pwhash_MEMLIMIT_MIN, bounds.crypto_pwhash_MEMLIMIT_MAX)
        ) {
          throw new Error('the key settings are out of range');
        }
        const out = scratch.take(keyLength);
        const failed = lib._crypto_pwhash(
          out,
          keyLength,
          0,
          scratch.put(password),
          password.length,
          0,
          scratch.put(salt),
          opslimit,
          0,
          memlimit,
          lib._crypto_pwhash_alg_argon2id13(),
        );
        // With every argument in range, what is left to fail is the memory
        // Argon2 asks for.
        if (failed !== 0) {
          throw new OutOfMemoryError();
        }
        return scratch.read(out, keyLength);
      }),

    crypto_secretbox_open_easy: (ciphertext, nonce, key) => {
      expectLength(nonce, lib._crypto_secretbox_noncebytes(), 'nonce');
      expectLength(key, lib._crypto_secretbox_keybytes(), 'key');
      return open(ciphertext, macBytes, (scratch, out, c) =>
        lib._crypto_secretbox_open_easy(out, c, ciphertext.length, 0, scratch.put(nonce), scratch.put(key)),
      );
    },

    crypto_box_seal_open: (sealed, publicKey, privateKey) => {
      expectLength(publicKey, lib._crypto_box_publickeybytes(), 'public key');
      expectLength(privateKey, lib._crypto_box_secretkeybytes(), 'private key');
      return open(sealed, sealBytes, (scratch, out, c) =>
        lib._crypto_box_seal_open(out, c, sealed.length, 0, scratch.put(publicKey), scratch.put(privateKey)),
      );
    },

    crypto_generichash: (length, input) =>
      call((scratch) => {
        const out = scratch.take(length);
        if (lib._crypto_generichash(out, length, scratch.put(input), input.length, 0, 0, 0) !== 0) {
          throw new Error('invalid hash length');
        }
        return scratch.read(out, length);
      }),

    crypto_scalarmult_base: (privateKey) =>
      call((scratch) => {
        expectLength(privateKey, lib._crypto_scalarmult_scalarbytes(), 'private key');
        const out = scratch.take(scalarBytes);
        if (lib._crypto_scalarmult_base(out, scratch.put(privateKey)) !== 0) {
          throw new Error('the public key could not be computed');
        }
        return scratch.read(out, scalarBytes);
      }),

    from_base64: (text) =>
      call((scratch) => {
        const encoded = new TextEncoder().encode(text);
        const capacity = Math.floor((encoded.length * 3) / 4);
        const out = scratch.take(capacity);
        const input = scratch.put(encoded);
        const written = scratch.take(4);
        const end = scratch.take(4);
        const failed = lib._sodium_base642bin(out, capacity, input, encoded.length, 0, written, end, BASE64_ORIGINAL);
        if (failed !== 0 || scratch.word(end) !== input + encoded.length) {
          throw new Error('invalid Base64');
        }
        return scratch.read(out, scratch.word(written));
      }),
  };
}

const getRandomValue = (): number => crypto.getRandomValues(new Uint32Array(1))[0] ?? 0;

// The library's promise never settles when its instantiateWasm fails, so the
// failures are brought out here instead.
async function loadFromAsset(url: string): Promise<LibsodiumModule> {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`libsodium could not be loaded (${response.status})`);
  }
  const compiled = await WebAssembly.compile(await response.arrayBuffer());
  return new Promise((resolve, reject) => {
    loadLibsodium({
      getRandomValue,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

let loaded: Promise<Sodium> | null = null;

export function readySodium(): Promise<Sodium> {
  loaded ??= (wasmUrl === null ? loadLibsodium({ getRandomValue }) : loadFromAsset(wasmUrl)).then(bind);
  return loaded;
}

/** Zeroes secret bytes held by the page. */
export function wipe(bytes: Uint8Array): void {
  bytes.fill(0);
}

/** Whether two byte strings are equal, in time that depends only on their length. */
export function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) {
    return false;
  }
  let difference = 0;
  for (let i = 0; i < a.length; i += 1) {
    difference |= (a[i] ?? 0) ^ (b[i] ?? 0);
  }
  return difference === 0;
}

export function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
