// What the end-to-end tests do in a host window through WebDriver: find by test id, wait for a view,
// click, sign in with a password, read the side navigation.
import { By, Key } from 'selenium-webdriver';
import { waitFor } from './host.mjs';

export const byTestId = (id) => By.css(`[data-testid="${id}"]`);

export async function visible(driver, testId) {
  const found = await driver.findElements(byTestId(testId));
  return found.length > 0 && (await found[0].isDisplayed());
}

export async function waitForView(driver, testId, timeoutMs = 20000) {
  await waitFor(() => visible(driver, testId), { what: testId, timeoutMs });
}

export async function click(driver, testId) {
  await waitForView(driver, testId);
  await driver.findElement(byTestId(testId)).click();
}

/** Fills the sign-in view (once it shows) and presses Enter. */
export async function signInWithPassword(driver, email, password, timeoutMs = 20000) {
  await waitForView(driver, 'login-view', timeoutMs);
  const emailField = await driver.findElement(byTestId('login-email'));
  await emailField.clear();
  await emailField.sendKeys(email);
  const passwordField = await driver.findElement(byTestId('login-password'));
  await passwordField.clear();
  await passwordField.sendKeys(password, Key.ENTER);
}

/** The route ids of the side navigation, in order. */
export async function navigationRoutes(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll('[data-testid="app-sidenav"] [data-route-id]')]
      .map((item) => item.getAttribute('data-route-id'));`);
}

/** Opens a route from the side navigation. */
export async function openRoute(driver, routeId) {
  await driver.findElement(By.css(`[data-testid="app-sidenav"] [data-route-id="${routeId}"]`)).click();
}
