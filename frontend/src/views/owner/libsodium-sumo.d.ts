// The few exports of libsodium's own WebAssembly build that the owner window
// calls. Sizes are 32-bit in this build; a 64-bit length is passed as its low
// and high halves, which is why some calls take a trailing 0 after a length.

declare module 'libsodium-sumo' {
  export interface LibsodiumModule {
    readonly HEAPU8: Uint8Array;
    _malloc(size: number): number;
    _free(address: number): void;
    _sodium_init(): number;
    _sodium_base642bin(
      bin: number,
      binMaxLength: number,
      base64: number,
      base64Length: number,
      ignore: number,
      binLength: number,
      base64End: number,
      variant: number,
    ): number;
    _crypto_pwhash_saltbytes(): number;
    _crypto_pwhash_alg_argon2id13(): number;
    _crypto_pwhash_argon2id_opslimit_min(): number;
    _crypto_pwhash_argon2id_opslimit_max(): number;
    _crypto_pwhash_argon2id_memlimit_min(): number;
    _crypto_pwhash_argon2id_memlimit_max(): number;
    _crypto_pwhash(
      out: number,
      outLength: number,
      outLengthHigh: number,
      password: number,
      passwordLength: number,
      passwordLengthHigh: number,
      salt: number,
      opslimit: number,
      opslimitHigh: number,
      memlimit: number,
      algorithm: number,
    ): number;
    _crypto_secretbox_keybytes(): number;
    _crypto_secretbox_noncebytes(): number;
    _crypto_secretbox_macbytes(): number;
    _crypto_secretbox_open_easy(
      message: number,
      ciphertext: number,
      length: number,
      lengthHigh: number,
      nonce: number,
      key: number,
    ): number;
    _crypto_box_sealbytes(): number;
    _crypto_box_publickeybytes(): number;
    _crypto_box_secretkeybytes(): number;
    _crypto_box_seal_open(
      message: number,
      ciphertext: number,
      length: number,
      lengthHigh: number,
      publicKey: number,
      secretKey: number,
    ): number;
    _crypto_generichash(
      out: number,
      outLength: number,
      input: number,
      inputLength: number,
      inputLengthHigh: number,
      key: number,
      keyLength: number,
    ): number;
    _crypto_scalarmult_bytes(): number;
    _crypto_scalarmult_scalarbytes(): number;
    _crypto_scalarmult_base(out: number, scalar: number): number;
  }

  export interface LoadOptions {
    getRandomValue(): number;
    /** Replaces the build's own instantiation of its inline WebAssembly, which is then never read. */
    instantiateWasm?(
      imports: WebAssembly.Imports,
      receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
    ): object;
  }

  export default function loadLibsodium(options: LoadOptions): Promise<LibsodiumModule>;
}

// The address of the agent build's separate copy of that WebAssembly; null
// where the package is used as published (the unit tests).
declare module 'virtual:sodium-wasm' {
  const url: string | null;
  export default url;
}
