// A transaction row's action ("Bearbeiten", "Löschen"). From 768px on it sits behind the row's
// menu button, which is opened first; on a phone the entries stand in the row as buttons.
export async function rowAction(row, name) {
  const toggle = row.getByRole('button', { name: 'Aktionen' });
  if (await toggle.isVisible()) await toggle.click();
  return row.getByRole('button', { name, exact: true });
}

// The rows that carry actions, in page order.
export function actionRows(page) {
  return page.locator('tbody tr:has(.row-actions)');
}
