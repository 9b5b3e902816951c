import type { ComponentType } from 'preact';
import { useEffect } from 'preact/hooks';

// Only the browser tests' build ("browser-tests" mode) links this in: a production
// bundle has no way to make a view fail on request.

interface TestFaults {
  /** How many of the coming renders of the view throw. */
  failingRenders: number;
  /** How many times the view has been mounted and shown. */
  mounts: number;
}

declare global {
  var __HALYX_TEST_FAULTS__: TestFaults | undefined;
}

export function withInjectedFaults(View: ComponentType): ComponentType {
  return function FaultInjectedView() {
    const faults = globalThis.__HALYX_TEST_FAULTS__;
    useEffect(() => {
      if (faults !== undefined) {
        faults.mounts += 1;
      }
      // eslint-disable-next-line react-hooks/exhaustive-deps -- Counts each mount once.
    }, []);
    if (faults !== undefined && faults.failingRenders > 0) {
      faults.failingRenders -= 1;
      throw new Error('Injected view failure');
    }
    return <View />;
  };
}
