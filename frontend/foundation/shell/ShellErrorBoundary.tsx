import { Component, type ReactNode } from 'react';

export const SHELL_RENDER_FAILED = 'Shell render failed';

/** Replaces a shell that throws by an alert carrying the error's message. */
export class ShellErrorBoundary extends Component<{ children: ReactNode }, { error: unknown }> {
  override state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown): { error: unknown } {
    return { error: error ?? new Error(SHELL_RENDER_FAILED) };
  }

  override render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const message = error instanceof Error && error.message ? error.message : SHELL_RENDER_FAILED;
    return (
      <div className="n6-shell-error" role="alert" data-testid="shell-error">
        {message}
      </div>
    );
  }
}
