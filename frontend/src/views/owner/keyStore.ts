import type { UnlockedKey } from './unlock.ts';
import { wipe } from './sodium.ts';

// The one unlocked organization key of the page. Every lock raises the
// generation, so an unlock that finishes after a lock keeps nothing.

export const IDLE_LOCK_MS = 900_000;

export class KeyStore {
  private current: UnlockedKey | null = null;
  private idle: ReturnType<typeof setTimeout> | undefined;
  private readonly listeners = new Set<() => void>();
  generation = 0;

  get key(): UnlockedKey | null {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  lock(): void {
    this.clear();
    this.tell();
  }

  /** Keeps `key` only when no lock came since its unlock began at `generation`. */
  install(key: UnlockedKey, generation: number): void {
    if (generation !== this.generation) {
      wipe(key.privateKey);
      return;
    }
    this.clear();
    this.current = key;
    this.restartIdle();
    this.tell();
  }

  private clear(): void {
    clearTimeout(this.idle);
    this.idle = undefined;
    this.generation += 1;
    const key = this.current;
    this.current = null;
    if (key !== null) {
      wipe(key.privateKey);
    }
  }

  /** Input restarts the idle timer while a key is unlocked. */
  touch(): void {
    if (this.current !== null) {
      this.restartIdle();
    }
  }

  private restartIdle(): void {
    clearTimeout(this.idle);
    this.idle = setTimeout(() => this.lock(), IDLE_LOCK_MS);
  }

  private tell(): void {
    this.listeners.forEach((listener) => listener());
  }
}

export const keyStore = new KeyStore();
